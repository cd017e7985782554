// Test support: a small Kubernetes API on the HTTP test server, serving fixed JSON documents by
// method and path so that the real kubectl can talk to it. The server records every request.
#ifndef QOV_TESTS_TESTING_FAKE_API_SERVER_H_
#define QOV_TESTS_TESTING_FAKE_API_SERVER_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testing/http_test_server.h"

namespace qov::testing {

class FakeApiServer {
 public:
  FakeApiServer() {
    Serve("GET", "/api", R"({"kind":"APIVersions","versions":["v1"]})");
    Serve("GET", "/apis", R"({"kind":"APIGroupList","apiVersion":"v1","groups":[]})");
    Serve("GET", "/api/v1", R"({"kind":"APIResourceList","groupVersion":"v1","resources":[
      {"name":"namespaces","singularName":"namespace","namespaced":false,"kind":"Namespace",
       "verbs":["get","list","update"],"shortNames":["ns"]},
      {"name":"secrets","singularName":"secret","namespaced":true,"kind":"Secret",
       "verbs":["get","list","update"]},
      {"name":"configmaps","singularName":"configmap","namespaced":true,"kind":"ConfigMap",
       "verbs":["get","list","update"],"shortNames":["cm"]}]})");
  }

  std::string url() const { return server_.Url(); }

  // Answers `method path` with 200 and the JSON body.
  void Serve(const std::string& method, const std::string& path, const std::string& json) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = json;
  }

  std::vector<RecordedRequest> requests() const { return server_.Requests(); }

 private:
  Reply Answer(const RecordedRequest& request) {
    std::vector<std::pair<std::string, std::string>> json = {{"Content-Type", "application/json"}};
    std::lock_guard lock(mutex_);
    auto route = routes_.find(request.method + " " + request.Path());
    if (route != routes_.end()) return Reply::Answer(200, route->second, json);
    // A replace answers with the stored object.
    if (request.method == "PUT") return Reply::Answer(200, request.body, json);
    return Reply::Answer(404,
                         R"({"kind":"Status","apiVersion":"v1","status":"Failure",)"
                         R"("reason":"NotFound","message":"not found","code":404})",
                         json);
  }

  std::mutex mutex_;
  std::map<std::string, std::string> routes_;
  // Last, so that it stops before the routes go.
  HttpTestServer server_{[this](const RecordedRequest& request) { return Answer(request); }};
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_FAKE_API_SERVER_H_
