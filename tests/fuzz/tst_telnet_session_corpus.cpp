// The fuzz corpus of the RFC 2217 ports' telnet session, replayed through the fuzz target's checks.

#include "corpus_replay_test.h"
#include "telnet_session_check.h"

KALVENTO_CORPUS_REPLAY_MAIN(telnetSessionFault)
