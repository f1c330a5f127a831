#pragma once

#include <functional>

// How an export ended.
enum class TfrxExportResult { Done, Cancelled, Failed };

// Told after each page is written (pages done, pages in all); returning false cancels the export.
using TfrxExportProgress = std::function<bool(int done, int total)>;
