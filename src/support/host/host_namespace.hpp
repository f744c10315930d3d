// The namespace that a host's sources define the door in: zelq::host for
// every program. A tool that puts a host of its own in front of the real one
// (zelq-check's rehearsal) compiles the real host's sources a second time with
// ZELQ_HOST_NAMESPACE=zelq::host::real: the door's types are still found
// there, and the real host's calls among themselves stay its own.
#pragma once

#ifndef ZELQ_HOST_NAMESPACE
#define ZELQ_HOST_NAMESPACE zelq::host
#endif
