#pragma once

#include <QString>

// What the encoder's options depend on: how many processors there are, and what they are.
class ProcessorInfo
{
public:
    static int processorCount();
    static bool hasSeveralProcessors();
    // The "model name" of the first processor in /proc/cpuinfo (empty when unreadable).
    static QString description();
};
