// Pinyin initials of names, for searching games by the first letters of their syllables.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// Code point -> Mandarin syllable (lower-case letters and a tone digit), filled once at start-up
// and only read afterwards, on the main thread.
extern std::map<uint32_t, std::string> pinyinMap;

// Refills pinyinMap from the built-in table.
void initPinyinMap();

// One byte per code point of a UTF-8 text, in order: the code point itself when it is ASCII, else
// the first letter of its syllable, or a space when it has none. Bytes that are not UTF-8 are
// grouped as utf8Next groups them, so positions agree with findPinyinMatch. Returns a
// NUL-terminated heap buffer that the caller releases with free(); a null text gives "".
char* getPinyinInitials(const char* text);
