#pragma once

// The kernel upcall port "com.velbin.crated.upcall".
namespace crated {

// Checks the port in and serves it on the main queue; false (logged) when it cannot.
bool QRVKernServerStart();

} // namespace crated
