// The factory test's verdicts and their file "/mnt/test_result.json", kept with the device
// serial, and the start time of the last stress run in "/tmp/.stress_start_time".
#pragma once
#include <cstdint>

enum TestIndex {
    TEST_KEYS = 0,
    TEST_LCD = 1,
    TEST_SOUND = 2,
    TEST_USB_KEYBOARD = 3,
    TEST_SD_CARD = 4,
    TEST_COUNT = 5,
};

enum TestVerdict {
    TEST_FAIL = -1,
    TEST_UNTESTED = 0,
    TEST_PASS = 1,
};

// One verdict per test for the whole run.
extern int testResults[TEST_COUNT];

// Reads the file into results (16-byte serial out, "" when the file names none). 1 when the
// file parses and holds all five results as numbers; 0 otherwise, with what could be read filled
// in.
int readTestResult(int* results, char* serial);
// Replaces the file with results and this device's serial: 0, or -1 when results is null or
// nothing was written.
int writeTestResult(const int* results);
// Loads the stored verdicts into testResults, dropping them when they belong to another device.
void loadTestResults();

// Seconds since the stored stress start, never negative; 0 without a usable file.
int stressRunSeconds();
// Seconds from a stored start to now, never negative.
int stressAge(int32_t stored, int32_t now);
// Stores now as the stress start: 0, or -1 when nothing was written.
int recordStressStart();
