#include <string_view>

#include "cmd/commands/kubectl/completion.h"
#include "cmd/commands/kubectl/kubectl.h"
#include "cmd/utils/process.h"

namespace qov::cmd::kubectl {
namespace {

// For each key of the secret's data: "key: " and the value decoded from base64 (an empty value
// as it is), one line each.
constexpr std::string_view kSecretWithNamespace =
    R"(kubectl get secret -n %s %s -o go-template='{{range $k,$v := .data}}{{printf "%%s: " $k}}{{if not $v}}{{$v}}{{else}}{{$v | base64decode}}{{end}}{{"\n"}}{{end}}')";
constexpr std::string_view kSecret =
    R"(kubectl get secret %s -o go-template='{{range $k,$v := .data}}{{printf "%%s: " $k}}{{if not $v}}{{$v}}{{else}}{{$v | base64decode}}{{end}}{{"\n"}}{{end}}')";

}  // namespace

void KubectlListContexts(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "getcontexts";
  c->aliases = {"getctx", "getc"};
  c->short_help = "List kubeconfig contexts";
  c->run = AliasCommand("kubectl config get-contexts");
}

void KubectlSetContext(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "usecontext [context]";
  c->aliases = {"setc", "con", "usectx", "usec"};
  c->short_help = "Set the current-context in the kubeconfig";
  c->args = cli::ExactArgs(1);
  c->run = AliasCommand("kubectl config use-context %s");
  c->complete_args = CompleteContexts;
}

void KubectlSetNamespace(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "setns [namespace]";
  c->aliases = {"setn", "ns"};
  c->short_help = "Set the current namespace in the kubeconfig";
  c->args = cli::ExactArgs(1);
  c->run = AliasCommand("kubectl config set-context --current --namespace %s");
  c->complete_args = CompleteNamespaces;
}

void KubectlRemoveFinalizers(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "patchfinalizezrs [namespace] [resource]";
  c->aliases = {"patchfin", "delfin"};
  c->short_help = "Remove finalizers from a resource";
  c->args = cli::ExactArgs(2);
  c->run = AliasCommandArgpos({0, 1, 0, 1},
                              "kubectl -n %s get %s -o json | jq 'del(.finalizers[])' | kubectl -n "
                              "%s replace --raw %s -f -");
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
  c->args = cli::MaximumNArgs(2);
  c->run = [](cli::Command&, const cli::Args& args) {
    if (args.size() == 2) {
      RunBash(kSecretWithNamespace, QuoteWords(args));
    } else if (args.size() == 1) {
      RunBash(kSecret, QuoteWords(args));
    }
  };
}

}  // namespace qov::cmd::kubectl
