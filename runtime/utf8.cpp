/*
 * Everything here advances through utf8Next, so counting, cutting and matching agree on where a
 * code point ends, even in damaged text.
 */
#include "runtime/utf8.h"

#include <strings.h>
#include <utf8.h>

#include <cstring>

// Moves at least one byte whenever *p is before end, which is what makes the callers' loops
// finish. A bad sequence costs one byte, and decoding resumes at the next.
uint32_t utf8Next(const char** p, const char* end) {
    const char* start = *p;
    if (start >= end) return 0;
    // Most names are mostly ASCII; skip the validating decoder for those bytes.
    if (static_cast<unsigned char>(*start) < 0x80) {
        *p = start + 1;
        return static_cast<unsigned char>(*start);
    }
    try {
        uint32_t cp = utf8::next(*p, end);
        return cp;
    } catch (const utf8::exception&) {
        *p = start + 1;
        return kInvalidCodePoint;
    }
}

size_t utf8Count(const char* text) {
    if (!text) return 0;
    const char* p = text;
    const char* end = text + strlen(text);
    size_t n = 0;
    while (p < end) {
        utf8Next(&p, end);
        n++;
    }
    return n;
}

size_t utf8CutBytes(const char* text, size_t maxBytes) {
    if (!text) return 0;
    const char* p = text;
    const char* end = text + strlen(text);
    size_t keep = 0;
    while (p < end) {
        utf8Next(&p, end);
        // With "aé" and maxBytes 2, "a" ends at 1 and "é" at 3, so keep stays 1 and the two-byte
        // letter is not split.
        if ((size_t)(p - text) > maxBytes) break;
        keep = (size_t)(p - text);
    }
    return keep;
}

int findPinyinMatch(const char* text, const char* initials, const char* pattern,
                    const char** matchStart, int* matchLength) {
    if (!text || !initials || !pattern || !matchStart || !matchLength) return -1;
    const char* hit = strcasestr(initials, pattern);
    if (!hit) return -1;
    // initials must hold one byte per code point of text: a hit at byte 2 then means skipping two
    // code points, however many bytes they take.
    size_t k = (size_t)(hit - initials);
    size_t count = strlen(pattern);
    const char* p = text;
    const char* end = text + strlen(text);
    for (size_t i = 0; i < k && p < end; i++) utf8Next(&p, end);
    const char* start = p;
    for (size_t i = 0; i < count && p < end; i++) utf8Next(&p, end);
    *matchStart = start;
    *matchLength = (int)(p - start);
    return 0;
}
