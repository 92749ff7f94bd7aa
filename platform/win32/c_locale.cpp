// Windows: the C runtime's per-thread locale (_configthreadlocale) for the
// scope, and its _l functions with a "C" locale made once.
#include "platform/c_locale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// Reads numbers and runs scopes under the "C" locale whatever locale is set elsewhere. A scope
// changes the calling thread only and restores what it found; the parsers need no scope, since
// they pass the locale made here on first use.
_locale_t CLocale() {
    static _locale_t c = _create_locale(LC_ALL, "C");
    return c;
}

struct SavedLocale {
    int config;
    std::string locale;
};

}  // namespace

CLocaleScope::CLocaleScope() {
    // The thread needs its own locale before setlocale runs, or the change would reach the other
    // threads too.
    auto* saved = new SavedLocale{_configthreadlocale(_ENABLE_PER_THREAD_LOCALE), {}};
    if (const char* now = std::setlocale(LC_ALL, nullptr)) saved->locale = now;
    std::setlocale(LC_ALL, "C");
    previous_ = saved;
}

CLocaleScope::~CLocaleScope() {
    auto* saved = static_cast<SavedLocale*>(previous_);
    // The name goes back first, while the locale is still the thread's own.
    if (!saved->locale.empty()) std::setlocale(LC_ALL, saved->locale.c_str());
    _configthreadlocale(saved->config);
    delete saved;
}

double CStrToDouble(const char* text, char** end) {
    if (!text) {
        if (end) *end = nullptr;
        return 0.0;
    }
    return _strtod_l(text, end, CLocale());
}

long long CStrToLong(const char* text, char** end, int base) {
    if (!text) {
        if (end) *end = nullptr;
        return 0;
    }
    return _strtoi64_l(text, end, base, CLocale());
}

double CAtof(const char* text) { return CStrToDouble(text, nullptr); }
