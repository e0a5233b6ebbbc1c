/*
 * Declares the table of built-in texts, whose length is part of its type.
 */
#pragma once

constexpr int kLangStringCount = 106;
extern const char* const builtinTexts[kLangStringCount];
