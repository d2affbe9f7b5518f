#pragma once

#include <QString>
#include <optional>

// The three characters after the first "(" of a chunk holding both "(" and ")", as mencoder's
// stream copies print their percentage: "Pos:  10.0s    250f ( 3%)" gives " 3%".
std::optional<QString> parenthesisPercent(const QString& chunk);
