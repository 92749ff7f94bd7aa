/*
 * Gives number parsing and a per-thread locale switch one shared "C" locale object, so the process
 * locale affects neither.
 */
#include "platform/c_locale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t CLocale() {
    // Created once, thread-safely, and kept for the life of the process.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

}  // namespace

// uselocale answers the locale it replaces, which the destructor puts back; nested scopes must
// therefore end in reverse order, on their own thread.
CLocaleScope::CLocaleScope() : previous_(uselocale(CLocale())) {}

CLocaleScope::~CLocaleScope() { uselocale(static_cast<locale_t>(previous_)); }

double CStrToDouble(const char* text, char** end) {
    if (!text) {
        if (end) *end = nullptr;
        return 0.0;
    }
    return strtod_l(text, end, CLocale());
}

long long CStrToLong(const char* text, char** end, int base) {
    if (!text) {
        if (end) *end = nullptr;
        return 0;
    }
    return strtoll_l(text, end, base, CLocale());
}

double CAtof(const char* text) { return CStrToDouble(text, nullptr); }
