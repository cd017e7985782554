/*
 * Adds kubectl shortcuts to a command group, each function filling in one command's words, help
 * and handler. The context and namespace switches read the kubeconfig's state first and pass it on
 * with the typed word, so that the place being left can be remembered. The finalizer and secret
 * commands instead pick a bash template by the shape of their arguments and fill its %s places in
 * order, with every argument quoted for the shell.
 */
#include <string>
#include <string_view>

#include "cmd/commands/kubectl/completion.h"
#include "cmd/commands/kubectl/kubectl.h"
#include "cmd/commands/kubectl/switch.h"
#include "cmd/utils/command_group.h"
#include "cmd/utils/process.h"
#include "platform/shell.h"

namespace qov::cmd::kubectl {
namespace {

// For each key of the secret's data: "key: " and the value decoded from base64 (an empty value
// as it is), one line each.
constexpr std::string_view kSecretWithNamespace =
    R"(kubectl get secret -n %s %s -o go-template='{{range $k,$v := .data}}{{printf "%%s: " $k}}{{if not $v}}{{$v}}{{else}}{{$v | base64decode}}{{end}}{{"\n"}}{{end}}')";
// Without -n, kubectl looks in the current context's namespace. The doubled percent in both secret
// templates comes out as a single one once the name is filled in, leaving the %s that the
// go-template's own printf needs.
constexpr std::string_view kSecret =
    R"(kubectl get secret %s -o go-template='{{range $k,$v := .data}}{{printf "%%s: " $k}}{{if not $v}}{{$v}}{{else}}{{$v | base64decode}}{{end}}{{"\n"}}{{end}}')";

// Clears the resource's metadata.finalizers; a merge patch with null removes the field.
constexpr std::string_view kClearFinalizers =
    R"(kubectl -n %s patch %s --type=merge -p '{"metadata":{"finalizers":null}}')";
// A namespace stuck in Terminating waits on spec.finalizers, which only its finalize
// subresource can change. kubectl's own status is kept when the namespace cannot be read.
constexpr std::string_view kFinalizeNamespace =
    R"(set -o pipefail; object=$(kubectl get namespace %s -o json) && printf '%%s\n' "$object" | jq '.spec.finalizers = []' | kubectl replace --raw %s -f -)";

// The name of a namespace given as "namespace/NAME" (or "namespaces/", "ns/"), else empty.
std::string_view NamespaceName(std::string_view resource) {
  // For "ns/stuck" the slash is at 2, the type is "ns" and the result "stuck". "deployment/web", a
  // bare "namespace" and "namespace/" all give an empty result, which the caller takes as an
  // ordinary resource. The result is a view into the argument, so it must not outlive it.
  auto slash = resource.find('/');
  if (slash == std::string_view::npos) return {};
  std::string_view type = resource.substr(0, slash);
  if (type != "namespace" && type != "namespaces" && type != "ns") return {};
  return resource.substr(slash + 1);
}

}  // namespace

void KubectlListContexts(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "getcontexts";
  c->aliases = {"getctx", "getc"};
  c->short_help = "List kubeconfig contexts";
  c->long_help =
      LongHelp(*c, "[WORDS...]",
               "The words after it go to kubectl config get-contexts as typed, flags included.");
  c->example = "  qov kubectl getcontexts -o name";
  // Lets flags such as -o name through to kubectl instead of having them taken as this command's
  // own.
  c->pass_flags_on = true;
  c->run = AliasCommand("kubectl config get-contexts");
}

void KubectlSetContext(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "usecontext [context]";
  c->aliases = {"setc", "con", "usectx", "usec"};
  c->short_help = "Set the current-context in the kubeconfig";
  c->long_help = LongHelp(*c, "",
                          "- goes back to the context switched away from last (remembered per "
                          "kubeconfig file), so that - again returns.");
  c->example =
      "  qov kubectl usecontext prod\n"
      "  qov kubectl usecontext -";
  c->args = cli::ExactArgs(1);
  // CurrentState() has to be read before kubectl changes the file, since its context is what gets
  // remembered. Going from dev to prod stores dev; "-" then switches to dev and stores prod, so a
  // second "-" returns to prod.
  c->run = [](cli::Command&, const cli::Args& args) { UseContextOrEnd(args[0], CurrentState()); };
  c->complete_args = CompleteContexts;
}

void KubectlSetNamespace(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "setns [namespace]";
  c->aliases = {"setn", "ns"};
  c->short_help = "Set the current namespace in the kubeconfig";
  c->long_help = LongHelp(
      *c, "",
      "- goes back to the namespace the current context left last, so that - again returns.");
  c->example =
      "  qov kubectl setns kube-system\n"
      "  qov kubectl ns -";
  c->args = cli::ExactArgs(1);
  // The state supplies both the namespace being left and the context it is stored under, so "-" in
  // one context never picks up a namespace left in another. A context that names no namespace
  // counts as being in "default".
  c->run = [](cli::Command&, const cli::Args& args) { UseNamespaceOrEnd(args[0], CurrentState()); };
  c->complete_args = CompleteNamespaces;
}

void KubectlRemoveFinalizers(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "patchfinalizezrs [namespace] [resource]";
  c->aliases = {"patchfin", "delfin"};
  c->short_help = "Remove finalizers from a resource";
  c->long_help = LongHelp(
      *c, "",
      "Clear the finalizers of RESOURCE (TYPE/NAME, as kubectl get takes it) in NAMESPACE with a "
      "merge patch of metadata.finalizers. For namespace/NAME, a namespace stuck in Terminating, "
      "empty its spec.finalizers through the namespace's finalize subresource instead (needs "
      "jq); NAMESPACE is then not used.");
  c->example =
      "  qov kubectl patchfinalizezrs default deployment/web\n"
      "  qov kubectl patchfinalizezrs default namespace/stuck";
  // The handler indexes both words without checking, so the count has to be enforced here.
  c->args = cli::ExactArgs(2);
  c->run = [](cli::Command&, const cli::Args& args) {
    // Only the second word decides the route: "namespace/stuck" goes to the finalize subresource,
    // "deployment/web" gets the merge patch.
    std::string_view ns = NamespaceName(args[1]);
    if (!ns.empty()) {
      std::string path = "/api/v1/namespaces/" + std::string(ns) + "/finalize";
      // The template takes the bare name for kubectl get first and the API path for replace --raw
      // second; for "stuck" that path is /api/v1/namespaces/stuck/finalize.
      RunBash(kFinalizeNamespace, {platform::ShellQuote(ns), platform::ShellQuote(path)});
    } else {
      // The order follows the template: the namespace after -n, then the resource as TYPE/NAME.
      RunBash(kClearFinalizers, {platform::ShellQuote(args[0]), platform::ShellQuote(args[1])});
    }
  };
  c->complete_args = [](cli::Command&, const cli::Args& args, std::string_view) {
    return args.empty() ? std::vector<std::string>{"namespace", "resource"}
                        : std::vector<std::string>{};
  };
}

void KubectlGetDecodedSecret(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "getsecret [namespace] [secret]";
  c->aliases = {"getsec", "gsec"};
  c->short_help = "Get a secret and decode it";
  c->example = "  qov kubectl getsecret default db-password";
  c->args = cli::MaximumNArgs(2);
  c->run = [](cli::Command&, const cli::Args& args) {
    // The number of words must match the template's %s places: "default db-password" fills the one
    // with -n, while "db-password" alone fills the one without it.
    if (args.size() == 2) {
      RunBash(kSecretWithNamespace, QuoteWords(args));
    } else if (args.size() == 1) {
      RunBash(kSecret, QuoteWords(args));
    }
  };
}

}  // namespace qov::cmd::kubectl
