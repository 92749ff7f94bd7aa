// Number conversion that never depends on the process locale: a host may run
// with a decimal comma, but stored documents and formulas always use a point.
#pragma once

// While alive, the calling thread formats and parses with the "C" locale.
// Any thread; the switch is per thread (uselocale).
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void* previous_;
};

// strtod / strtol / atof with "C" locale semantics.
double CStrToDouble(const char* text, char** end = nullptr);
long long CStrToLong(const char* text, char** end, int base);
double CAtof(const char* text);
