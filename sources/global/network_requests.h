#pragma once

class QNetworkReply;

// Requests that ended without an answer. Qt resolves a request's host name
// on a pool of its own, which the application object waits for when it is
// destroyed; a lookup cannot be cancelled, so a request dropped while its
// name server does not answer (no network, a stalled resolver) would hold
// the process for the resolver's time-out after its window has gone.
namespace network_requests {

// Watches the reply until it ends: answered, failed, aborted or dropped
// with its manager. Called on the reply's thread.
void watch(QNetworkReply* reply);

// How many watched requests ended by an abort or went without ending, so
// far in this process: Qt may still be resolving their host names.
unsigned unansweredRequests();
// True once a request ended unanswered.
bool lookupMayStillRun();

} // namespace network_requests
