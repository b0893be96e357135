// A module whose entry point takes the host object: it answers that object as its principal,
// or null when given none (a plug-in declining its host).
extern "C" __attribute__((visibility("default"))) void* ArgumentTakerCreate(void* host) {
    return host;
}
