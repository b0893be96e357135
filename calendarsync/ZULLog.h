#pragma once

// The process-wide redaction switch that ZULObfuscate reads; off when the process starts.
class ZULLog {
public:
    static void setObfuscate(bool obfuscate);
    static bool obfuscate();
};
