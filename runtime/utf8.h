// Walking UTF-8 names by code point. Bytes that are not valid UTF-8 count as one code point each
// (U+FFFD), everywhere, so that positions in a name and in its initials always agree.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kInvalidCodePoint = 0xFFFD;

// Decodes the code point at *p (before end), moves *p past it and returns it.
uint32_t utf8Next(const char** p, const char* end);
// The number of code points of a NUL-terminated text.
size_t utf8Count(const char* text);
// The longest prefix of text, at most maxBytes long, that ends on a code point boundary.
size_t utf8CutBytes(const char* text, size_t maxBytes);

// Finds pattern (ASCII letters compared without case) in the initials of text. On success sets
// the first byte of the matching code point and the byte length of as many code points as the
// pattern has bytes (stopping at the end of the text) and returns 0; otherwise returns -1 and
// leaves the outputs alone.
int findPinyinMatch(const char* text, const char* initials, const char* pattern,
                    const char** matchStart, int* matchLength);
