#pragma once
// A request waiting behind the one under way. The engine serves one request
// at a time, and the desktop program holds a request back until the one
// before it is answered; when one has to wait, the program sends the engine
// SIGURG (ignored by default, so an engine without the handler goes on as
// before). A timed solve slice then ends at its next iteration boundary, so a
// user's click is not held up by the rest of the slice. What a slice does per
// iteration is unchanged: only how many it makes, which its answer says.

namespace engine {

// Installs the SIGURG handler (once; later calls do nothing).
void listen_for_waiting_requests();

// Set by the handler; cleared as each request is read, since the request that
// was waiting is then the one being served.
bool request_waiting();
void note_request_waiting();
void clear_request_waiting();

}  // namespace engine
