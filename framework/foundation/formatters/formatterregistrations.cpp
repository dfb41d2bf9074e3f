// The named formatters and typed value formats that the system offers,
// registered before the entry point in this order. All of them sit in this
// one file because only within a file is the order of static
// initialisation fixed.
#include "foundation/formatters/formatterbase.h"
#include "foundation/formatters/formatterbytesize.h"
#include "foundation/formatters/formatterdatetime.h"
#include "foundation/formatters/formatterduration.h"
#include "foundation/formatters/formatterint.h"
#include "foundation/formatters/formatterisodatetime.h"
#include "foundation/formatters/formatterpercent.h"
#include "foundation/formatters/formatterpercentint.h"
#include "foundation/formatters/formatterplusone.h"
#include "foundation/formatters/formatterportabledatetime.h"
#include "foundation/formatters/formatterrate.h"
#include "foundation/formatters/formatterregistrar.h"
#include "foundation/formatters/formattervalueformat.h"
#include "qel/localeformat.h"

namespace QEL {
namespace {

// Fits a constructor that takes just a name to the CreateFunction signature; further constructor
// parameters keep their defaults.
template <class T>
Formatter* make(const char* name) {
  return new T(name);
}

// CreateFunction has room only for the name, so the option is a template argument. Each pairing of
// T and option becomes a function of its own with the constant built in.
template <class T, int option>
Formatter* makeWith(const char* name) {
  return new T(name, option);
}

// A formatter that knows no value: print and scan always fail.
Formatter* makePlain(const char* name) { return new FormatterBase(name); }

// With no flag set, ByteSizeFormatter scans by its table of powers of 1024.
constexpr int kBinaryUnits = 0;

// The registrars have static storage because the list keeps their addresses. Their constexpr
// constructor gets only constants, so they are ready before the registrations below run. This
// entry uses the constructor's defaults: no milliseconds, three fields, and a last field in
// seconds.
FormatterRegistrar durationRegistrar("System.Duration", &make<DurationFormatter>);
FormatterRegistrar byteSizeRegistrar("System.ByteSize", &makeWith<ByteSizeFormatter, kBinaryUnits>);
// Its name promises SI units, so it prints and scans powers of 1000.
FormatterRegistrar siByteSizeRegistrar("System.SIByteSize", &makeWith<ByteSizeFormatter, kLocaleSIUnits>);
FormatterRegistrar bytesPerSecondRegistrar("System.BytesPerSecond", &makeWith<RateFormatter, kBinaryUnits>);
FormatterRegistrar siBytesPerSecondRegistrar("System.SIBytesPerSecond", &makeWith<RateFormatter, kLocaleSIUnits>);
// This entry and the next differ only in what getFlags answers. Neither print nor scan looks at
// the flags, so 0.5 gives "50%" under both names.
FormatterRegistrar percentRegistrar("System.Percent", &makeWith<PercentFormatter, Formatter::kNormalized>);
FormatterRegistrar percentFloatRegistrar("System.PercentFloat", &makeWith<PercentFormatter, 0>);
// Expects 50 where the two entries above expect 0.5 for the same text.
FormatterRegistrar percentIntRegistrar("System.PercentInt", &make<PercentIntFormatter>);
FormatterRegistrar intRegistrar("System.Int", &make<IntFormatter>);
FormatterRegistrar dateTimeRegistrar("System.DateTime", &make<DateTimeFormatter>);
FormatterRegistrar portableDateTimeRegistrar("System.PortableDateTime", &make<PortableDateTimeFormatter>);
FormatterRegistrar isoDateTimeRegistrar("System.ISODateTime", &make<IsoDateTimeFormatter>);
// Looking up this name or the next still succeeds and creates a formatter, so a caller learns from
// print or scan, not from a null, that no text is available.
FormatterRegistrar timeAgoRegistrar("System.TimeAgo", &makePlain);
FormatterRegistrar timeAheadRegistrar("System.TimeAhead", &makePlain);
FormatterRegistrar plusOneRegistrar("System.PlusOne", &make<PlusOneFormatter>);

// Each variable exists to run its call during static initialisation, and its value is not read
// here. The calls run from top to bottom, which sets the list order, and a lookup takes the first
// match if a name occurs twice.
[[maybe_unused]] const bool durationAdded = addFormatterRegistrar(durationRegistrar);
[[maybe_unused]] const bool byteSizeAdded = addFormatterRegistrar(byteSizeRegistrar);
[[maybe_unused]] const bool siByteSizeAdded = addFormatterRegistrar(siByteSizeRegistrar);
[[maybe_unused]] const bool bytesPerSecondAdded = addFormatterRegistrar(bytesPerSecondRegistrar);
[[maybe_unused]] const bool siBytesPerSecondAdded = addFormatterRegistrar(siBytesPerSecondRegistrar);
[[maybe_unused]] const bool percentAdded = addFormatterRegistrar(percentRegistrar);
[[maybe_unused]] const bool percentFloatAdded = addFormatterRegistrar(percentFloatRegistrar);
[[maybe_unused]] const bool percentIntAdded = addFormatterRegistrar(percentIntRegistrar);
[[maybe_unused]] const bool intAdded = addFormatterRegistrar(intRegistrar);
[[maybe_unused]] const bool dateTimeAdded = addFormatterRegistrar(dateTimeRegistrar);
[[maybe_unused]] const bool portableDateTimeAdded = addFormatterRegistrar(portableDateTimeRegistrar);
[[maybe_unused]] const bool isoDateTimeAdded = addFormatterRegistrar(isoDateTimeRegistrar);
[[maybe_unused]] const bool timeAgoAdded = addFormatterRegistrar(timeAgoRegistrar);
[[maybe_unused]] const bool timeAheadAdded = addFormatterRegistrar(timeAheadRegistrar);
[[maybe_unused]] const bool plusOneAdded = addFormatterRegistrar(plusOneRegistrar);

// The comma operator discards whatever the call returns and yields true, so the call can
// initialise a variable. Being last, it runs after the named formatters are in the list.
[[maybe_unused]] const bool typedFormatsAdded = (ValueFormat::registerBuiltins(), true);

}  // namespace
}  // namespace QEL
