#pragma once

// The core library's diagnostic output: "### Warning: " lines on standard
// error. Tests install a sink to see them.
void coreWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

using CoreLogSink = void (*)(const char* line);
CoreLogSink coreSetLogSink(CoreLogSink sink);
