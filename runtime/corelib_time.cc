// System.TimeSpan and System.DateTime as a game uses them: construction, the clock (Now,
// UtcNow, Today), arithmetic and comparison operators, the Total and component members, and
// ToString with the invariant culture's standard formats and custom format strings.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "runtime/binding.h"
#include "runtime/box.h"
#include "runtime/core_library.h"
#include "runtime/exception.h"
#include "runtime/string.h"

namespace rt {

namespace {

// Both value types reduce to one signed 64-bit tick count: a TimeSpan holds a signed length, a
// DateTime the distance from 0001-01-01. RegisterTime defines the two managed types and stores
// them in the shared pointers, which must happen before Span or Date can create a value. The
// binders then attach members whose lambdas read ticks from their arguments, do integer arithmetic
// and wrap the result again through Span or Date. Calendar members go through the conversions
// between day counts and year, month and day, and ToString goes through FormatDate or FormatSpan,
// which share the helpers for runs, literals and fractions.
constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kTicksPerSecond = kTicksPerMillisecond * 1000;
constexpr int64_t kTicksPerMinute = kTicksPerSecond * 60;
constexpr int64_t kTicksPerHour = kTicksPerMinute * 60;
// A tick is 100 nanoseconds, so the chain ends at 864,000,000,000 ticks per day. Dividing a tick
// count by this gives whole days and the remainder gives the time of day.
constexpr int64_t kTicksPerDay = kTicksPerHour * 24;
// 9999-12-31 23:59:59.9999999, the last tick a DateTime holds.
constexpr int64_t kMaxDateTicks = 3155378975999999999;
// Ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621355968000000000;

// Sunday comes first, so an index here equals the DayOfWeek value of the same day. FormatDate
// takes the first three letters of an entry as its short name.
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
// Indexed by month minus one. The short month names are the first three letters of these.
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// The values must run from Sunday as 0 to Saturday as 6, because the DayOfWeek property casts a
// remainder modulo 7 straight to this type.
enum class DayOfWeek : int32_t {
  kSunday,
  kMonday,
  kTuesday,
  kWednesday,
  kThursday,
  kFriday,
  kSaturday
};

// An immutable boxed duration: ticks_ is set by the constructor and nothing changes it later. The
// whole int64_t range is allowed, so code that negates a value has to deal with INT64_MIN, which
// has no positive counterpart.
class TimeSpan final : public ValueType {
 public:
  TimeSpan(Type* type, int64_t ticks) : type_(type), ticks_(ticks) {}
  int64_t Ticks() const { return ticks_; }
  // Returns this same object rather than a duplicate. That keeps value semantics only while the
  // class stays immutable; a mutating member would show through every copy.
  Ref<ValueType> Copy() const override { return Ref<ValueType>(const_cast<TimeSpan*>(this)); }
  Type* GetType() const override { return type_; }
  Ref<String> ToString() const override;
  bool Equals(const Object* other) const override {
    // The cast yields null for a null argument or another type, so those compare unequal instead
    // of failing.
    auto* span = dynamic_cast<const TimeSpan*>(other);
    return span && span->ticks_ == ticks_;
  }
  // Folds the high half of the ticks into the low half, so values that differ only above bit 31
  // can still hash differently. Only ticks_ is used, as in Equals, so equal values hash alike.
  int32_t GetHashCode() const override { return static_cast<int32_t>(ticks_ ^ (ticks_ >> 32)); }

 private:
  Type* type_;
  int64_t ticks_;
};

// An immutable point in time, sharing itself in Copy as TimeSpan does. It stores ticks only and no
// time zone, so a local and a UTC reading cannot be told apart once created.
class DateTime final : public ValueType {
 public:
  DateTime(Type* type, int64_t ticks) : type_(type), ticks_(ticks) {}
  int64_t Ticks() const { return ticks_; }
  Ref<ValueType> Copy() const override { return Ref<ValueType>(const_cast<DateTime*>(this)); }
  Type* GetType() const override { return type_; }
  Ref<String> ToString() const override;
  bool Equals(const Object* other) const override {
    auto* date = dynamic_cast<const DateTime*>(other);
    return date && date->ticks_ == ticks_;
  }
  int32_t GetHashCode() const override { return static_cast<int32_t>(ticks_ ^ (ticks_ >> 32)); }

 private:
  Type* type_;
  int64_t ticks_;
};

// Both pointers are null until RegisterTime fills them. Span and Date stamp them on each object
// they create.
Type* g_time_span = nullptr;
Type* g_date_time = nullptr;

// Needs no range check, since any int64_t is a valid duration. Callers detect overflow before they
// get here.
Ref<TimeSpan> Span(int64_t ticks) { return MakeRef<TimeSpan>(g_time_span, ticks); }

[[noreturn]] void SpanOverflow() {
  Throw(ExceptionKind::kOverflow, "TimeSpan overflowed because the duration is too long.");
}

// The one place that creates a DateTime, so the range check here guarantees that every instance
// lies between 0 and kMaxDateTicks. Other code relies on that: division and remainder on date
// ticks never see a negative number, and the difference of two dates always fits a TimeSpan.
Ref<DateTime> Date(int64_t ticks) {
  if (ticks < 0 || ticks > kMaxDateTicks) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          "The added or subtracted value results in an un-representable DateTime.\n"
          "Parameter name: value");
  }
  return MakeRef<DateTime>(g_date_time, ticks);
}

// Anything that is not a TimeSpan, a null pointer included, reads as zero ticks. Operators and
// CompareTo therefore treat such an argument like a zero duration.
int64_t SpanTicks(const Ref<Object>& value) {
  auto* span = dynamic_cast<TimeSpan*>(value.get());
  return span ? span->Ticks() : 0;
}

// The counterpart for dates: an argument that is not a DateTime reads as tick 0, which is
// 0001-01-01 00:00.
int64_t DateTicks(const Ref<Object>& value) {
  auto* date = dynamic_cast<DateTime*>(value.get());
  return date ? date->Ticks() : 0;
}

// Signed overflow is undefined in C++, so the builtin reports it and the managed overflow
// exception is raised in place of a wrapped sum.
int64_t Added(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) SpanOverflow();
  return sum;
}

// The platform rounds a floating interval to whole milliseconds.
int64_t Interval(double value, int64_t scale) {
  // NaN has to be caught first, because every comparison with it is false and it would slip past
  // the range test below.
  if (std::isnan(value)) {
    Throw(ExceptionKind::kArgument, "TimeSpan does not accept floating point Not-a-Number values.");
  }
  // Converts the value to milliseconds in the unit given by scale. For seconds the factor is
  // 10,000,000 / 10,000 = 1000, so 0.0015 becomes 1.5.
  double milliseconds = value * (static_cast<double>(scale) / kTicksPerMillisecond);
  // Adding half away from zero makes the truncating cast below round to the nearest whole number:
  // 1.5 becomes 2.0 and gives 2 ms, while -1.5 becomes -2.0 and gives -2 ms.
  milliseconds += milliseconds >= 0 ? 0.5 : -0.5;
  // The test must come before the cast, since converting a double outside the int64_t range is
  // undefined. The limit is INT64_MAX / 10,000 rounded down, so the multiplication that follows
  // cannot overflow; infinities are rejected here too.
  if (milliseconds > 922337203685477.0 || milliseconds < -922337203685477.0) SpanOverflow();
  return static_cast<int64_t>(milliseconds) * kTicksPerMillisecond;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must already be between 1 and 12, because it indexes the table without a check.
int32_t DaysInMonth(int64_t year, int32_t month) {
  static const int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 0001-01-01 to the date, the date checked to exist.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // The order of the tests matters: the month is known to be valid before DaysInMonth uses it as
  // an index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, static_cast<int32_t>(month))) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          "Year, Month, and Day parameters describe an un-representable DateTime.");
  }
  // Counts the full years before this one at 365 days each, plus one leap day per fourth year,
  // less the centuries, plus every fourth century. For 2000-03-01, y is 1999 and the sum is 729635
  // + 499 - 19 + 4 = 730119; January and February add 31 + 29, giving 730179.
  const int64_t y = year - 1;
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int32_t m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

// A calendar date with month and day counted from 1, as CivilFromDays produces it.
struct Civil {
  int32_t year, month, day;
};

// The inverse of DaysFromCivil. It expects a non-negative day count, which the range kept by Date
// ensures.
Civil CivilFromDays(int64_t days) {
  // 400-year cycles of 146097 days, then centuries, 4-year cycles and years.
  int64_t n = days;
  int64_t y400 = n / 146097;
  n -= y400 * 146097;
  // The last century of a 400-year cycle is one day longer than the others, so its final day would
  // divide to 4. Day 146096 gives 146096 / 36524 = 4; the cap of 3 keeps it in the fourth century,
  // where it becomes 400-12-31.
  int64_t y100 = std::min<int64_t>(n / 36524, 3);
  n -= y100 * 36524;
  int64_t y4 = n / 1461;
  n -= y4 * 1461;
  // The same cap for the leap year that closes a 4-year cycle: its last day has n = 1460, and 1460
  // / 365 = 4 would spill into the next year. Capped at 3, n becomes 365, the 366th day.
  int64_t y1 = std::min<int64_t>(n / 365, 3);
  n -= y1 * 365;
  // Years count from 1, hence the added one. The loop below then strips whole months from the
  // zero-based day of the year, leaving the day within the month.
  Civil c{static_cast<int32_t>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1), 1, 1};
  while (n >= DaysInMonth(c.year, c.month)) n -= DaysInMonth(c.year, c.month++);
  c.day = static_cast<int32_t>(n + 1);
  return c;
}

// Checks each part on its own, so 24:00 and a leap second written as 60 are both rejected. The
// result is always less than one day, and adding it to a day's ticks never changes the date.
int64_t TimeTicks(int64_t hour, int64_t minute, int64_t second, int64_t millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          "Hour, Minute, and Second parameters describe an un-representable DateTime.");
  }
  if (millisecond < 0 || millisecond > 999) {
    Throw(ExceptionKind::kArgumentOutOfRange,
          "Millisecond must be between 0 and 999.\nParameter name: millisecond");
  }
  return hour * kTicksPerHour + minute * kTicksPerMinute + second * kTicksPerSecond +
         millisecond * kTicksPerMillisecond;
}

int64_t NowTicks(bool local) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // The clock is read in microseconds, each worth 10 ticks, and moved from the 1970 epoch to the
  // year 1.
  int64_t ticks =
      std::chrono::duration_cast<std::chrono::microseconds>(now).count() * 10 + kUnixEpochTicks;
  if (local) {
    // The zone offset is looked up for the current moment, so daylight saving time is included.
    // tm_gmtoff is in seconds east of UTC and may be negative.
    std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    localtime_r(&seconds, &parts);
    ticks += static_cast<int64_t>(parts.tm_gmtoff) * kTicksPerSecond;
  }
  return ticks;
}

// The width is a minimum: 5 at width 2 gives 05, but 123 at width 2 stays 123. Callers pass
// non-negative values, as zeros would otherwise land before the minus sign.
std::string Padded(int64_t value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Counts how often the character at this index repeats, which selects the form of a format
// specifier, as in d, dd, ddd and dddd. The index must lie inside the string.
size_t RunLength(const std::string& format, size_t at) {
  size_t n = 1;
  while (at + n < format.size() && format[at + n] == format[at]) ++n;
  return n;
}

// Appends a quoted literal or an escaped character starting at `at`; returns the next index.
size_t Literal(const std::string& format, size_t at, std::string& out) {
  // The opening character decides the form: a backslash takes just the next character, while a
  // quote runs to the next quote of the same kind. The other kind of quote inside is ordinary
  // text.
  char c = format[at];
  if (c == '\\') {
    if (at + 1 < format.size()) out += format[at + 1];
    return at + 2;
  }
  size_t i = at + 1;
  while (i < format.size() && format[i] != c) {
    // A backslash inside quotes is dropped and the character after it copied as it is, so an
    // escaped quote does not end the literal.
    if (format[i] == '\\' && i + 1 < format.size()) ++i;
    out += format[i++];
  }
  // The end of the string was reached without a closing quote.
  if (i >= format.size())
    Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
  return i + 1;
}

// Pads the ticks to seven digits first, so that leading zeros keep their place, then cuts without
// rounding. With 1,230,000 ticks, three digits give 123; five digits give 12300, or 123 when
// trimmed.
std::string Fraction(int64_t ticks_in_second, size_t digits, bool trim) {
  std::string text = Padded(ticks_in_second, 7).substr(0, std::min<size_t>(digits, 7));
  if (trim) {
    while (!text.empty() && text.back() == '0') text.pop_back();
  }
  return text;
}

// Works in two stages: a one-character format is replaced by its custom pattern, then a single
// loop expands any pattern. The string is taken by value because it is rewritten on the way.
std::string FormatDate(int64_t ticks, std::string format) {
  if (format.empty()) format = "G";
  // Only the length decides whether a format is standard. A lone custom specifier therefore needs
  // a percent sign: "d" gives the whole date, while "%d" has two characters and gives just the
  // day.
  if (format.size() == 1) {
    switch (format[0]) {
      case 'd':
        format = "MM/dd/yyyy";
        break;
      case 'D':
        format = "dddd, dd MMMM yyyy";
        break;
      case 't':
        format = "HH:mm";
        break;
      case 'T':
        format = "HH:mm:ss";
        break;
      case 'f':
        format = "dddd, dd MMMM yyyy HH:mm";
        break;
      case 'F':
        format = "dddd, dd MMMM yyyy HH:mm:ss";
        break;
      case 'g':
        format = "MM/dd/yyyy HH:mm";
        break;
      case 'G':
        format = "MM/dd/yyyy HH:mm:ss";
        break;
      case 's':
        format = "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
        break;
      case 'u':
        format = "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
        break;
      case 'M':
      case 'm':
        format = "MMMM dd";
        break;
      case 'Y':
      case 'y':
        format = "yyyy MMMM";
        break;
      case 'o':
      case 'O':
        format = "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffff";
        break;
      default:
        // A single character outside the list is an error, even one that is valid within a longer
        // pattern, such as H.
        Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
    }
  }
  const int64_t days = ticks / kTicksPerDay;
  const int64_t time = ticks % kTicksPerDay;
  const Civil c = CivilFromDays(days);
  // Each unit is a division followed by a remainder against the next larger unit. The hour needs
  // no remainder because time is already less than a day.
  const int64_t hour = time / kTicksPerHour, minute = time / kTicksPerMinute % 60,
                second = time / kTicksPerSecond % 60, fraction = time % kTicksPerSecond;
  std::string out;
  for (size_t i = 0; i < format.size();) {
    char ch = format[i];
    size_t n = RunLength(format, i);
    switch (ch) {
      case 'y':
        // One or two letters print the year within its century, so 2005 gives 5 or 05. Three or
        // more print the full year, padded with zeros to the run length.
        out += n <= 2 ? Padded(c.year % 100, n) : Padded(c.year, n);
        break;
      case 'M':
        out += n >= 4   ? kMonthNames[c.month - 1]
               : n == 3 ? std::string(kMonthNames[c.month - 1], 3)
                        : Padded(c.month, n);
        break;
      case 'd':
        if (n >= 3) {
          // Day 0, 0001-01-01, is a Monday, so adding one lines the count up with a table that
          // starts at Sunday.
          const char* name = kDayNames[(days + 1) % 7];
          out += n >= 4 ? std::string(name) : std::string(name, 3);
        } else {
          out += Padded(c.day, n);
        }
        break;
      case 'H':
        out += Padded(hour, std::min<size_t>(n, 2));
        break;
      case 'h':
        // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
        out += Padded(hour % 12 == 0 ? 12 : hour % 12, std::min<size_t>(n, 2));
        break;
      case 'm':
        out += Padded(minute, std::min<size_t>(n, 2));
        break;
      case 's':
        out += Padded(second, std::min<size_t>(n, 2));
        break;
      case 'f':
      case 'F':
        // A second has seven decimal digits of ticks, so a longer run has nothing to print.
        if (n > 7) Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
        out += Fraction(fraction, n, ch == 'F');
        break;
      case 't':
        out += n >= 2 ? (hour < 12 ? "AM" : "PM") : (hour < 12 ? "A" : "P");
        break;
      case '\'':
      case '"':
      case '\\':
        // Literal returns the index just past the text it consumed, so the loop continues without
        // adding the run length. Falling through would skip characters that follow.
        i = Literal(format, i, out);
        continue;
      case '%':
        // A percent sign prints nothing and only keeps a pattern from being one character long.
        // The run is set to 1 so that exactly this character is skipped.
        n = 1;
        break;
      default:
        // Other characters, including colons, slashes, spaces and unknown letters, are copied
        // unchanged.
        out.append(n, ch);
        break;
    }
    i += n;
  }
  return out;
}

std::string FormatSpan(int64_t ticks, const std::string& format) {
  const bool negative = ticks < 0;
  // Negating as unsigned is defined for every input, so INT64_MIN yields 2^63 where a signed
  // negation would overflow. All parts below are taken from this magnitude and are non-negative.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
  const int64_t days = static_cast<int64_t>(magnitude / kTicksPerDay);
  const int64_t hours = static_cast<int64_t>(magnitude / kTicksPerHour % 24);
  const int64_t minutes = static_cast<int64_t>(magnitude / kTicksPerMinute % 60);
  const int64_t seconds = static_cast<int64_t>(magnitude / kTicksPerSecond % 60);
  const int64_t fraction = static_cast<int64_t>(magnitude % kTicksPerSecond);
  if (format.empty() || format == "c" || format == "t" || format == "T" || format == "g" ||
      format == "G") {
    // Days and fraction appear only when they are non-zero, except with G, which always prints
    // both. A span of 36 hours gives 1.12:00:00 by default and 1:12:00:00.0000000 with G.
    std::string out = negative ? "-" : "";
    if (days > 0 || format == "G")
      out += std::to_string(days) + (format == "G" || format == "g" ? ":" : ".");
    out += Padded(hours, 2) + ":" + Padded(minutes, 2) + ":" + Padded(seconds, 2);
    if (fraction > 0 || format == "G") out += "." + Padded(fraction, 7);
    return out;
  }
  // Custom patterns print the magnitude without a sign, so minus 90 minutes with "hh" gives 01. A
  // caller that needs the sign has to add it.
  std::string out;
  for (size_t i = 0; i < format.size();) {
    char ch = format[i];
    size_t n = RunLength(format, i);
    switch (ch) {
      case 'd':
        out += Padded(days, n);
        break;
      case 'h':
        out += Padded(hours, std::min<size_t>(n, 2));
        break;
      case 'm':
        out += Padded(minutes, std::min<size_t>(n, 2));
        break;
      case 's':
        out += Padded(seconds, std::min<size_t>(n, 2));
        break;
      case 'f':
      case 'F':
        if (n > 7) Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
        out += Fraction(fraction, n, ch == 'F');
        break;
      case '\'':
      case '"':
      case '\\':
        i = Literal(format, i, out);
        continue;
      case '%':
        n = 1;
        break;
      default:
        // Stricter than FormatDate: separators are not copied implicitly and must be quoted or
        // escaped, as in hh':'mm.
        Throw(ExceptionKind::kFormat, "Input string was not in a correct format.");
    }
    i += n;
  }
  return out;
}

// The empty format selects the same default form as "c".
Ref<String> TimeSpan::ToString() const { return String::FromUtf8(FormatSpan(ticks_, "")); }
Ref<String> DateTime::ToString() const { return String::FromUtf8(FormatDate(ticks_, "G")); }

// A null managed string becomes an empty one, which both formatters take as a request for their
// default format.
std::string Utf8(const Ref<String>& s) { return s ? s->ToUtf8() : std::string(); }

void BindTimeSpan() {
  Type* span = g_time_span;
  using S = Ref<Object>;
  // An unchecked cast: it relies on the binder passing a TimeSpan as self. Arguments, by contrast,
  // go through the checked SpanTicks.
  auto ticks_of = [](Object& self) { return static_cast<TimeSpan&>(self).Ticks(); };
  // The lambdas take their arguments as plain object references, so the managed parameter types
  // have to be stated in these options.
  const MemberOptions two = {.parameters = {span, span}, .result = {}};
  const MemberOptions one = {.parameters = {span}, .result = {}};
  ClassBinder<Object>(span)
      .Constructor([](int64_t ticks) { return Span(ticks); })
      .Constructor([](int32_t h, int32_t m, int32_t s) {
        return Span(Added(Added(h * kTicksPerHour, m * kTicksPerMinute), s * kTicksPerSecond));
      })
      .Constructor([](int32_t d, int32_t h, int32_t m, int32_t s) {
        return Span(Added(Added(Added(d * kTicksPerDay, h * kTicksPerHour), m * kTicksPerMinute),
                          s * kTicksPerSecond));
      })
      .Constructor([](int32_t d, int32_t h, int32_t m, int32_t s, int32_t ms) {
        return Span(
            Added(Added(Added(Added(d * kTicksPerDay, h * kTicksPerHour), m * kTicksPerMinute),
                        s * kTicksPerSecond),
                  ms * kTicksPerMillisecond));
      })
      .StaticReadOnlyField(
          "Zero", [] { return Span(0); }, span)
      .StaticReadOnlyField(
          "MaxValue", [] { return Span(INT64_MAX); }, span)
      .StaticReadOnlyField(
          "MinValue", [] { return Span(INT64_MIN); }, span)
      .StaticMethod("FromTicks", [](int64_t t) { return Span(t); })
      .StaticMethod("FromMilliseconds",
                    [](double v) { return Span(Interval(v, kTicksPerMillisecond)); })
      .StaticMethod("FromSeconds", [](double v) { return Span(Interval(v, kTicksPerSecond)); })
      .StaticMethod("FromMinutes", [](double v) { return Span(Interval(v, kTicksPerMinute)); })
      .StaticMethod("FromHours", [](double v) { return Span(Interval(v, kTicksPerHour)); })
      .StaticMethod("FromDays", [](double v) { return Span(Interval(v, kTicksPerDay)); })
      .Property("Ticks", ticks_of)
      .Property("Days",
                [ticks_of](Object& s) { return static_cast<int32_t>(ticks_of(s) / kTicksPerDay); })
      .Property(
          "Hours",
          [ticks_of](Object& s) { return static_cast<int32_t>(ticks_of(s) / kTicksPerHour % 24); })
      .Property("Minutes",
                [ticks_of](Object& s) {
                  // Division and remainder truncate toward zero, so the parts of a negative span
                  // are negative as well: minus 90 minutes reads as Hours -1 and Minutes -30. The
                  // Total properties divide as doubles and keep the fraction.
                  return static_cast<int32_t>(ticks_of(s) / kTicksPerMinute % 60);
                })
      .Property("Seconds",
                [ticks_of](Object& s) {
                  return static_cast<int32_t>(ticks_of(s) / kTicksPerSecond % 60);
                })
      .Property("Milliseconds",
                [ticks_of](Object& s) {
                  // Drops anything below a millisecond: 12,345,678 ticks become 1234 ms, and the
                  // remainder modulo 1000 is 234.
                  return static_cast<int32_t>(ticks_of(s) / kTicksPerMillisecond % 1000);
                })
      .Property("TotalDays",
                [ticks_of](Object& s) { return static_cast<double>(ticks_of(s)) / kTicksPerDay; })
      .Property("TotalHours",
                [ticks_of](Object& s) { return static_cast<double>(ticks_of(s)) / kTicksPerHour; })
      .Property(
          "TotalMinutes",
          [ticks_of](Object& s) { return static_cast<double>(ticks_of(s)) / kTicksPerMinute; })
      .Property(
          "TotalSeconds",
          [ticks_of](Object& s) { return static_cast<double>(ticks_of(s)) / kTicksPerSecond; })
      .Property(
          "TotalMilliseconds",
          [ticks_of](Object& s) { return static_cast<double>(ticks_of(s)) / kTicksPerMillisecond; })
      .Method(
          "Add", [ticks_of](Object& s, S o) { return Span(Added(ticks_of(s), SpanTicks(o))); }, one)
      .Method(
          "Subtract",
          [ticks_of](Object& s, S o) {
            // Subtraction is done by adding the negated operand, and INT64_MIN cannot be negated
            // in 64 bits. It has to be turned away before the minus sign is applied; the
            // subtraction and negation operators guard the same case.
            if (SpanTicks(o) == INT64_MIN) SpanOverflow();
            return Span(Added(ticks_of(s), -SpanTicks(o)));
          },
          one)
      .Method("Negate",
              [ticks_of](Object& s) {
                if (ticks_of(s) == INT64_MIN) SpanOverflow();
                return Span(-ticks_of(s));
              })
      .Method("Duration",
              [ticks_of](Object& s) {
                // The absolute value of INT64_MIN does not fit either, and std::abs on it is
                // undefined, so the test comes first.
                if (ticks_of(s) == INT64_MIN) SpanOverflow();
                return Span(std::abs(ticks_of(s)));
              })
      .Method(
          "CompareTo",
          [ticks_of](Object& s, S o) {
            // Compares instead of returning the sign of a difference, because a difference of two
            // extreme spans could overflow.
            int64_t a = ticks_of(s), b = SpanTicks(o);
            return a < b ? -1 : a > b ? 1 : 0;
          },
          one)
      .Method(
          "Equals", [ticks_of](Object& s, S o) { return ticks_of(s) == SpanTicks(o); }, one)
      .Method("ToString",
              [ticks_of](Object& s, Ref<String> f) {
                return String::FromUtf8(FormatSpan(ticks_of(s), Utf8(f)));
              })
      .StaticMethod(
          "op_Addition", [](S a, S b) { return Span(Added(SpanTicks(a), SpanTicks(b))); }, two)
      .StaticMethod(
          "op_Subtraction",
          [](S a, S b) {
            if (SpanTicks(b) == INT64_MIN) SpanOverflow();
            return Span(Added(SpanTicks(a), -SpanTicks(b)));
          },
          two)
      .StaticMethod(
          "op_UnaryNegation",
          [](S a) {
            if (SpanTicks(a) == INT64_MIN) SpanOverflow();
            return Span(-SpanTicks(a));
          },
          one)
      .StaticMethod(
          "op_Equality", [](S a, S b) { return SpanTicks(a) == SpanTicks(b); }, two)
      .StaticMethod(
          "op_Inequality", [](S a, S b) { return SpanTicks(a) != SpanTicks(b); }, two)
      .StaticMethod(
          "op_LessThan", [](S a, S b) { return SpanTicks(a) < SpanTicks(b); }, two)
      .StaticMethod(
          "op_LessThanOrEqual", [](S a, S b) { return SpanTicks(a) <= SpanTicks(b); }, two)
      .StaticMethod(
          "op_GreaterThan", [](S a, S b) { return SpanTicks(a) > SpanTicks(b); }, two)
      .StaticMethod(
          "op_GreaterThanOrEqual", [](S a, S b) { return SpanTicks(a) >= SpanTicks(b); }, two);
}

void BindDateTime(TypeRegistry& registry) {
  Type* date = g_date_time;
  Type* span = g_time_span;
  using S = Ref<Object>;
  // As with TimeSpan, self is cast without a check and must be a DateTime.
  auto ticks_of = [](Object& self) { return static_cast<DateTime&>(self).Ticks(); };
  auto civil = [ticks_of](Object& self) { return CivilFromDays(ticks_of(self) / kTicksPerDay); };
  // Since the lambdas see only object references, these options tell apart overloads with the same
  // native signature. The two op_Subtraction entries differ only here and in their body: date
  // minus date gives a span, date minus span gives a date.
  const MemberOptions dates = {.parameters = {date, date}, .result = {}};
  const MemberOptions date_span = {.parameters = {date, span}, .result = {}};
  const MemberOptions one_date = {.parameters = {date}, .result = {}};
  const MemberOptions one_span = {.parameters = {span}, .result = {}};
  // The enum is registered ahead of the binder below, whose DayOfWeek property returns its native
  // type.
  Type* day_of_week =
      BindEnum<DayOfWeek>(registry, {.full_name = "System.DayOfWeek", .kind = TypeKind::kEnum},
                          {{"Sunday", DayOfWeek::kSunday},
                           {"Monday", DayOfWeek::kMonday},
                           {"Tuesday", DayOfWeek::kTuesday},
                           {"Wednesday", DayOfWeek::kWednesday},
                           {"Thursday", DayOfWeek::kThursday},
                           {"Friday", DayOfWeek::kFriday},
                           {"Saturday", DayOfWeek::kSaturday}});
  (void)day_of_week;
  // Shared by the Add members that take a double. The interval is rounded to whole milliseconds
  // before it is added: AddDays(0.5) is 43,200,000 ms, or 432,000,000,000 ticks.
  auto add = [ticks_of](Object& self, double value, int64_t scale) {
    int64_t delta = Interval(value, scale);
    return Date(ticks_of(self) + delta);
  };
  ClassBinder<Object>(date)
      .Constructor([](int64_t ticks) { return Date(ticks); })
      .Constructor([](int32_t y, int32_t m, int32_t d) {
        return Date(DaysFromCivil(y, m, d) * kTicksPerDay);
      })
      .Constructor([](int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi, int32_t s) {
        return Date(DaysFromCivil(y, m, d) * kTicksPerDay + TimeTicks(h, mi, s, 0));
      })
      .Constructor(
          [](int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi, int32_t s, int32_t ms) {
            return Date(DaysFromCivil(y, m, d) * kTicksPerDay + TimeTicks(h, mi, s, ms));
          })
      .StaticProperty("Now", [] { return Date(NowTicks(true)); })
      .StaticProperty("UtcNow", [] { return Date(NowTicks(false)); })
      .StaticProperty("Today",
                      [] {
                        // One reading serves both uses. Two separate readings around midnight
                        // could mix two days and leave a result that is not midnight.
                        int64_t now = NowTicks(true);
                        return Date(now - now % kTicksPerDay);
                      })
      .StaticReadOnlyField(
          "MinValue", [] { return Date(0); }, date)
      .StaticReadOnlyField(
          "MaxValue", [] { return Date(kMaxDateTicks); }, date)
      .StaticMethod("IsLeapYear",
                    [](int32_t year) {
                      // The helper is bare arithmetic and accepts any number, so the limits on the
                      // year are enforced here.
                      if (year < 1 || year > 9999) {
                        Throw(ExceptionKind::kArgumentOutOfRange,
                              "Year must be between 1 and 9999.\nParameter name: year");
                      }
                      return IsLeapYear(year);
                    })
      .StaticMethod("DaysInMonth",
                    [](int32_t year, int32_t month) {
                      // Must run before the helper, which uses the month as a table index.
                      if (month < 1 || month > 12) {
                        Throw(ExceptionKind::kArgumentOutOfRange,
                              "Month must be between one and twelve.\nParameter name: month");
                      }
                      return DaysInMonth(year, month);
                    })
      .Property("Ticks", ticks_of)
      .Property("Year", [civil](Object& s) { return civil(s).year; })
      .Property("Month", [civil](Object& s) { return civil(s).month; })
      .Property("Day", [civil](Object& s) { return civil(s).day; })
      .Property(
          "Hour",
          [ticks_of](Object& s) { return static_cast<int32_t>(ticks_of(s) / kTicksPerHour % 24); })
      .Property("Minute",
                [ticks_of](Object& s) {
                  return static_cast<int32_t>(ticks_of(s) / kTicksPerMinute % 60);
                })
      .Property("Second",
                [ticks_of](Object& s) {
                  return static_cast<int32_t>(ticks_of(s) / kTicksPerSecond % 60);
                })
      .Property("Millisecond",
                [ticks_of](Object& s) {
                  return static_cast<int32_t>(ticks_of(s) / kTicksPerMillisecond % 1000);
                })
      .Property("DayOfWeek",
                [ticks_of](Object& s) {
                  // The same shift by one as in FormatDate, so the number matches the enum with
                  // Sunday as 0.
                  return static_cast<DayOfWeek>((ticks_of(s) / kTicksPerDay + 1) % 7);
                })
      .Property("DayOfYear",
                [ticks_of, civil](Object& s) {
                  Civil c = civil(s);
                  // Subtracts the day count of 1 January of the same year and counts from 1, so 1
                  // January is 1 and 31 December is 365 or 366.
                  return static_cast<int32_t>(ticks_of(s) / kTicksPerDay -
                                              DaysFromCivil(c.year, 1, 1) + 1);
                })
      .Property("Date",
                [ticks_of](Object& s) { return Date(ticks_of(s) - ticks_of(s) % kTicksPerDay); },
                {.parameters = {}, .result = date})
      .Property("TimeOfDay", [ticks_of](Object& s) { return Span(ticks_of(s) % kTicksPerDay); },
                {.parameters = {}, .result = span})
      .Method("AddTicks", [ticks_of](Object& s, int64_t t) { return Date(ticks_of(s) + t); })
      .Method("AddMilliseconds",
              [add](Object& s, double v) { return add(s, v, kTicksPerMillisecond); })
      .Method("AddSeconds", [add](Object& s, double v) { return add(s, v, kTicksPerSecond); })
      .Method("AddMinutes", [add](Object& s, double v) { return add(s, v, kTicksPerMinute); })
      .Method("AddHours", [add](Object& s, double v) { return add(s, v, kTicksPerHour); })
      .Method("AddDays", [add](Object& s, double v) { return add(s, v, kTicksPerDay); })
      .Method("AddMonths",
              [ticks_of, civil](Object& s, int32_t months) {
                Civil c = civil(s);
                // Turns the date into a running month number, with months counted from 0, so that
                // carrying across years is plain division. It is widened to 64 bits so that a
                // large argument cannot overflow. For 2023-01-31 plus one month: 24276 + 0 + 1 =
                // 24277, which is year 2023 and month 2.
                int64_t total = static_cast<int64_t>(c.year) * 12 + (c.month - 1) + months;
                int64_t year = total / 12, month = total % 12 + 1;
                // Also catches negative totals: these divide to year 0 or below, so their
                // meaningless month remainder is never used.
                if (year < 1 || year > 9999) {
                  Throw(ExceptionKind::kArgumentOutOfRange,
                        "The added or subtracted value results in an un-representable "
                        "DateTime.\nParameter name: months");
                }
                // The day is capped at the length of the target month, so 2023-01-31 plus one
                // month is 2023-02-28. Without the cap DaysFromCivil would reject the date.
                int64_t day =
                    std::min<int64_t>(c.day, DaysInMonth(year, static_cast<int32_t>(month)));
                // The date is rebuilt from its parts and the original time of day is added back
                // unchanged.
                return Date(DaysFromCivil(year, month, day) * kTicksPerDay +
                            ticks_of(s) % kTicksPerDay);
              })
      .Method("AddYears",
              [ticks_of, civil](Object& s, int32_t years) {
                Civil c = civil(s);
                // Widened before adding, so that years near the int32_t limits reach the range
                // check instead of overflowing.
                int64_t year = c.year + static_cast<int64_t>(years);
                if (year < 1 || year > 9999) {
                  Throw(ExceptionKind::kArgumentOutOfRange,
                        "The added or subtracted value results in an un-representable "
                        "DateTime.\nParameter name: years");
                }
                // Matters only for 29 February: 2024-02-29 plus one year becomes 2025-02-28.
                int64_t day = std::min<int64_t>(c.day, DaysInMonth(year, c.month));
                return Date(DaysFromCivil(year, c.month, day) * kTicksPerDay +
                            ticks_of(s) % kTicksPerDay);
              })
      .Method(
          "Add", [ticks_of](Object& s, S o) { return Date(ticks_of(s) + SpanTicks(o)); }, one_span)
      .Method("Subtract", [ticks_of](Object& s, S o) { return Span(ticks_of(s) - DateTicks(o)); },
              {.parameters = {date}, .result = span})
      .Method(
          "CompareTo",
          [ticks_of](Object& s, S o) {
            int64_t a = ticks_of(s), b = DateTicks(o);
            return a < b ? -1 : a > b ? 1 : 0;
          },
          one_date)
      .Method(
          "Equals", [ticks_of](Object& s, S o) { return ticks_of(s) == DateTicks(o); }, one_date)
      .Method("ToString",
              [ticks_of](Object& s, Ref<String> f) {
                // A null or empty format prints the general form, MM/dd/yyyy HH:mm:ss.
                return String::FromUtf8(FormatDate(ticks_of(s), Utf8(f)));
              })
      .StaticMethod(
          "op_Addition", [](S a, S b) { return Date(DateTicks(a) + SpanTicks(b)); }, date_span)
      .StaticMethod("op_Subtraction", [](S a, S b) { return Span(DateTicks(a) - DateTicks(b)); },
                    {.parameters = {date, date}, .result = span})
      .StaticMethod("op_Subtraction", [](S a, S b) { return Date(DateTicks(a) - SpanTicks(b)); },
                    {.parameters = {date, span}, .result = date})
      .StaticMethod(
          "op_Equality", [](S a, S b) { return DateTicks(a) == DateTicks(b); }, dates)
      .StaticMethod(
          "op_Inequality", [](S a, S b) { return DateTicks(a) != DateTicks(b); }, dates)
      .StaticMethod(
          "op_LessThan", [](S a, S b) { return DateTicks(a) < DateTicks(b); }, dates)
      .StaticMethod(
          "op_LessThanOrEqual", [](S a, S b) { return DateTicks(a) <= DateTicks(b); }, dates)
      .StaticMethod(
          "op_GreaterThan", [](S a, S b) { return DateTicks(a) > DateTicks(b); }, dates)
      .StaticMethod(
          "op_GreaterThanOrEqual", [](S a, S b) { return DateTicks(a) >= DateTicks(b); }, dates);
}

}  // namespace

// Must run before any TimeSpan or DateTime is created. Both types are defined before either is
// bound, because the DateTime members name TimeSpan as a parameter and result type.
void RegisterTime(TypeRegistry& registry) {
  g_time_span = registry.Define({.full_name = "System.TimeSpan", .kind = TypeKind::kValueType});
  // The default value is built when the factory is called, by which time the type pointer is set.
  // A default TimeSpan is zero, and a default DateTime is 0001-01-01 00:00, equal to MinValue.
  g_time_span->SetDefaultValueFactory([] { return Ref<Object>(Span(0)); });
  g_date_time = registry.Define({.full_name = "System.DateTime", .kind = TypeKind::kValueType});
  g_date_time->SetDefaultValueFactory([] { return Ref<Object>(Date(0)); });
  registry.MapNative<TimeSpan>(g_time_span);
  registry.MapNative<DateTime>(g_date_time);
  BindTimeSpan();
  BindDateTime(registry);
}

}  // namespace rt
