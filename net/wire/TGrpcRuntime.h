#pragma once

// The gRPC runtime as brovan's client and server use it, prepared once per process before the
// first channel or server is made.
class TGrpcRuntime {
public:
    // Idempotent and thread-safe.
    static void Prepare();
};
