// Counting the files below a folder, for the progress totals of long scans.
#pragma once
#include <string>

// Whether a regular file counts: nonzero to count it. name is the entry name, fullPath the path
// it was found under.
using CountFilter = int (*)(const char* name, const char* fullPath);

// The files below root at every depth that the filter accepts (all of them without a filter),
// plus one for each folder that holds at least one counted file; folders whose names begin with
// '.' are not entered. -1 when the path buffer cannot be had.
int countFiles(const std::string& root, CountFilter filter);
// The worker of countFiles; path holds the folder and is used as scratch for its entries.
int countFilesIn(std::string& path, CountFilter filter);
