#include "diagnostics/pcsc_facts.h"

namespace diagnostics {

PcscFacts PcscFactsOf(pcsc_link::PcscClient& pcsc) {
  PcscFacts facts;
  facts.reachable = pcsc.EstablishContext();
  if (facts.reachable) facts.readers = pcsc.ListReaders().value_or(std::vector<std::string>{});
  return facts;
}

}  // namespace diagnostics
