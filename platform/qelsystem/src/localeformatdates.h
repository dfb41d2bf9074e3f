// Date and time texts of the locale object.
#pragma once

#include <optional>
#include <string>

#include "qel/localeformat.h"

namespace QEL::Locale {

// "Mar 5, 2024"; nothing for a day that is not in the calendar.
std::optional<std::string> dateText(const LocaleDate& date);

// "7:08:09 AM"; nothing for a time outside 0:00:00.000 to 23:59:59.999.
std::optional<std::string> timeText(const LocaleTime& time);

}  // namespace QEL::Locale
