#pragma once
// The least service at the server end of the pipe: it creates the responder
// once and serves requests the way the engine's host will: it checks the
// request text, splits its fields, appends the posted data to the query after
// "&" as quillon does, and answers with the processor's content type as the
// reply's header and its output as the body.

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "common/SharedPtr.h"
#include "zavopipe/IPC.h"

namespace ZavoTest {

// One request as the engine's dispatcher takes it.
struct ServiceRequest {
  std::string method;    // request field 1
  std::string path;      // request field 2
  std::string language;  // request field 3
  std::string query;     // request field 4, then "&" and the posted data when there is any
};

// Answers one request: writes the body, sets the content type, returns the
// reply's status. EngineRelay.cpp plugs in the engine's ProcessRequest;
// the other tests plug in stubs.
using RequestProcessor =
    std::function<int32_t(const ServiceRequest& request, std::ostream& body, std::string& contentType)>;

class PipeTestHost {
 public:
  // Creates the responder for the pipe name; Created() tells whether it could.
  PipeTestHost(const std::string& pipeName, RequestProcessor processor);
  // Stops serving.
  ~PipeTestHost();
  PipeTestHost(const PipeTestHost&) = delete;
  PipeTestHost& operator=(const PipeTestHost&) = delete;

  bool Created() const { return m_responder.Get() != nullptr; }
  // Serves one client on the calling thread; the responder's answer.
  bool ServeOne();
  // Serves clients on a thread of its own until Stop.
  void Start();
  // Wakes the serving thread with an empty connection and joins it.
  void Stop();

  // Requests whose text was sound and reached the processor.
  int Processed() const { return m_processed.load(); }
  // Requests that the responder served (ServeRequest answered true).
  int Served() const { return m_served.load(); }

 private:
  class Handler;

  std::string m_pipeName;
  RequestProcessor m_processor;
  Common::shared_ptr<IPCResponder> m_responder;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_processed{0};
  std::atomic<int> m_served{0};
};

}  // namespace ZavoTest
