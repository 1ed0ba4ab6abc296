// The request parser's fuzz corpus, replayed through the fuzz target's checks.

#include "corpus_replay_test.h"
#include "remote_request_check.h"

KALVENTO_CORPUS_REPLAY_MAIN(remoteRequestFault)
