#pragma once

// The local service facility: listeners, connections, messages with reply contexts,
// exported object interfaces, peer identity and transactions.
#include "platform/tube/AuditToken.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/Event.h"
#include "platform/tube/ExportedObject.h"
#include "platform/tube/Interface.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Message.h"
#include "platform/tube/Peer.h"
#include "platform/tube/RemoteObjectProxy.h"
#include "platform/tube/Reply.h"
#include "platform/tube/ReplyCallback.h"
#include "platform/tube/Transaction.h"
#include "platform/tube/TubeError.h"
