/*
 * Lists readers only once a context is established; otherwise the list stays empty.
 */
#include "diagnostics/pcsc_facts.h"

namespace diagnostics {

PcscFacts PcscFactsOf(pcsc_link::PcscClient& pcsc) {
  PcscFacts facts;
  facts.reachable = pcsc.EstablishContext().ok;
  if (facts.reachable) facts.readers = pcsc.ListReaders().names;
  return facts;
}

}  // namespace diagnostics
