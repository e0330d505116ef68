/*
 * Builds the shared disposal on first call; its destructor joins at exit.
 */
#include "occt_reader_disposal.h"

namespace dtk_occt {

ReaderDisposal& readerDisposal() {
    static ReaderDisposal disposal;
    return disposal;
}

}  // namespace dtk_occt
