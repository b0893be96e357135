#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/tube/AuditToken.h"

#include <memory>
#include <string>

// The code-signing view of a running process, made from its audit token: the verified
// signature of the executable it runs and where that executable is. Everything comes from the
// token's process as long as it is the one the token was taken of: a task is made only when
// the process's image version still equals the token's before and after the signature is
// read, so an ended process whose pid was reused, or one that exec'd since, gives none; and,
// where simkernel tracks images, only from the file it recorded for the token's image, so an
// exec the kernel has not reported yet lends no other program's signature. A process that runs
// code its signature does not cover (traced, started with loader variables, other code mapped)
// gets no task either.
struct VSTask;
using VSTaskRef = std::shared_ptr<const VSTask>;

// Null when the process is gone or changed since the token, or its executable has no
// verified signature.
VSTaskRef VSTaskCreateWithAuditToken(const platform::tube::AuditToken& token);

// The entitlement's value as signed (null when absent). A string "true" stays a string: only a
// boolean true is true. error, when given, is left empty: a made task always answers.
platform::Value VSTaskCopyValueForEntitlement(const VSTaskRef& task, const std::string& entitlement,
                                              platform::Error* error);

std::string VSTaskCopySigningIdentifier(const VSTaskRef& task);

// The path of the executable whose signature the task holds, read under the same check.
std::string VSTaskCopyExecutablePath(const VSTaskRef& task);
