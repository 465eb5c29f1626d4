/*
 * Serves pipe requests for tests by handing them to a pluggable processor. ServeOne lends a
 * Handler to the responder, which calls it back with the request text; the Handler parses it,
 * builds a ServiceRequest and returns the processor's status. Start repeats this on a thread until
 * Stop.
 */
#include "tests/zavopipe/support/PipeTestHost.h"

#include <istream>

#include "platform/NamedPipe.h"
#include "zavopipe/PipeText.h"

namespace ZavoTest {

class PipeTestHost::Handler : public IPCRequestHandler {
 public:
  explicit Handler(PipeTestHost& host) : m_host(host) {}

  int32_t HandleRequest(const ByteString& text, std::iostream& body, std::string& header) override {
    PipeRequest request;
    std::string problem;
    // Not a request of ours: an empty reply with a failing status.
    if (!PipeRequest::Parse(text, request, problem)) return -1;
    ServiceRequest service;
    service.method.assign(request.Field(1).CStr(), request.Field(1).Length());
    service.path.assign(request.Field(2).CStr(), request.Field(2).Length());
    service.language.assign(request.Field(3).CStr(), request.Field(3).Length());
    service.query.assign(request.Field(4).CStr(), request.Field(4).Length());
    // Query "op=1" with posted "a=b" becomes "op=1&a=b"; without posted data no "&" is added.
    if (!request.PostedData().IsEmpty()) {
      service.query += '&';
      service.query.append(request.PostedData().CStr(), request.PostedData().Length());
    }
    ++m_host.m_processed;
    return m_host.m_processor(service, body, header);
  }

 private:
  PipeTestHost& m_host;
};

PipeTestHost::PipeTestHost(const std::string& pipeName, RequestProcessor processor)
    : m_pipeName(pipeName), m_processor(std::move(processor)) {
  Common::shared_ptr<IPCFactory> factory = CreateIPCFactory();
  // A null result is what Created() reports; ServeOne uses the responder unchecked, so ask
  // Created() first.
  m_responder = factory->CreateResponder(pipeName.c_str());
}

PipeTestHost::~PipeTestHost() { Stop(); }

bool PipeTestHost::ServeOne() {
  Handler handler(*this);
  bool served = m_responder->ServeRequest(handler);
  if (served) ++m_served;
  return served;
}

// Must not be called while the thread runs: assigning over a joinable std::thread terminates the
// process.
void PipeTestHost::Start() {
  m_stopping = false;
  m_thread = std::thread([this] {
    while (!m_stopping.load()) ServeOne();
  });
}

void PipeTestHost::Stop() {
  if (!m_thread.joinable()) return;
  // Set before the wake-up connection, or the thread could finish serving it, still see false and
  // block again, leaving join waiting.
  m_stopping = true;
  Platform::PipeConnection wake;
  wake.Connect(m_pipeName, kPipeBusyWaitMilliseconds);
  wake.Close();
  m_thread.join();
}

}  // namespace ZavoTest
