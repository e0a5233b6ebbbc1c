/*
 * Keeps the verdicts of the factory test in memory and in a JSON file, and measures how long a
 * stress run has lasted. loadTestResults fills testResults through readTestResult and throws the
 * values away when the serial stored with them is not this device's. writeTestResult puts an array
 * and the current serial back as a whole file. The stress start is a raw 32-bit count of seconds
 * that recordStressStart stores and stressRunSeconds compares with the clock.
 */
#include "runtime/test_results.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/device_serial.h"
#include "platform/root.h"
#include "runtime/files.h"

int testResults[TEST_COUNT] = {0, 0, 0, 0, 0};

namespace {

const char* const kResultFile = "/mnt/test_result.json";
const char* const kStressFile = "/tmp/.stress_start_time";

int32_t nowSeconds() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (int32_t)tv.tv_sec;
}

// The files of this test are never read through a symbolic link.
FILE* openNoFollow(const std::string& path) {
    return openRegularFile(path, O_NOFOLLOW);
}

}  // namespace

int readTestResult(int* results, char* serial) {
    // Set before the first return, so a caller can compare serial even when there is no file.
    if (serial) serial[0] = '\0';
    if (!results) return 0;
    std::string path = rootedPath(kResultFile);
    FILE* f = openNoFollow(path);
    if (!f) return 0;
    char* text = nullptr;
    if (read_whole_file(path.c_str(), f, &text) != 0) {
        fclose(f);
        return 0;
    }
    fclose(f);
    int ok = 1;
    cJSON* root = cJSON_Parse(text);
    if (!root) {
        printf("%s is not json\n", path.c_str());
        ok = 0;
    }
    // A missing or non-numeric item clears ok but the loop goes on, and its slot keeps the
    // caller's value; results must therefore be initialised beforehand.
    for (int i = 0; root && i < TEST_COUNT; i++) {
        char key[16];
        snprintf(key, sizeof key, "testitem%d", i);
        cJSON* item = cJSON_GetObjectItem(root, key);
        if (cJSON_IsNumber(item))
            results[i] = item->valueint;
        else
            ok = 0;
    }
    cJSON* stored = root ? cJSON_GetObjectItem(root, "serial") : nullptr;
    if (serial && cJSON_IsString(stored)) {
        // strncpy adds no NUL when the text fills the limit, hence the terminator on the next
        // line.
        strncpy(serial, stored->valuestring, kDeviceSerialTextSize - 1);
        serial[kDeviceSerialTextSize - 1] = '\0';
    }
    cJSON_Delete(root);
    free(text);
    return ok;
}

int writeTestResult(const int* results) {
    if (!results) return -1;
    cJSON* root = cJSON_CreateObject();
    if (!root) return -1;
    for (int i = 0; i < TEST_COUNT; i++) {
        char key[16];
        snprintf(key, sizeof key, "testitem%d", i);
        cJSON_AddNumberToObject(root, key, results[i]);
    }
    char serial[kDeviceSerialTextSize];
    formatDeviceSerial(serial);
    cJSON_AddStringToObject(root, "serial", serial);
    char* text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!text) return -1;
    bool written = writeFileAtomic(rootedPath(kResultFile), std::string(text) + "\n");
    cJSON_free(text);
    sync();
    return written ? 0 : -1;
}

void loadTestResults() {
    // readTestResult leaves slots it cannot read alone, and its status is not looked at, so the
    // untested verdict has to be there first.
    for (int& r : testResults) r = TEST_UNTESTED;
    char stored[kDeviceSerialTextSize];
    readTestResult(testResults, stored);
    char current[kDeviceSerialTextSize];
    formatDeviceSerial(current);
    if (strncmp(current, stored, kDeviceSerialTextSize) != 0)
        for (int& r : testResults) r = TEST_UNTESTED;
}

int stressAge(int32_t stored, int32_t now) {
    // Widened first: from -2000000000 to 2000000000 is 4000000000, which an int cannot hold. A
    // clock set back, say start 500 and now 400, gives 0.
    int64_t age = (int64_t)now - stored;
    // A start far enough back (a damaged file) is older than an int can say, not negative.
    if (age > INT_MAX) return INT_MAX;
    return age < 0 ? 0 : (int)age;
}

int stressRunSeconds() {
    FILE* f = openNoFollow(rootedPath(kStressFile));
    if (!f) {
        printf("open stress fail\n");
        return 0;
    }
    int32_t stored = 0;
    size_t records = fread(&stored, sizeof stored, 1, f);
    fclose(f);
    if (records != 1) {
        printf("readed %d bytes data %d\n", (int)records, 0);
        return 0;
    }
    int32_t now = nowSeconds();
    int age = stressAge(stored, now);
    printf("tv_sec=%d, ms=%d, mStressRunSeconds=%d\n", (int)now, (int)stored, age);
    return age;
}

int recordStressStart() {
    int32_t now = nowSeconds();
    std::string bytes(reinterpret_cast<const char*>(&now), sizeof now);
    return writeFileAtomic(rootedPath(kStressFile), bytes) ? 0 : -1;
}
