// Masking of the secrets a posted pack may carry (passwords and card data), for
// every place a pack is written down: the request description of the
// transaction log and the pack trace files.
//
// Pure function; thread-safe.
#ifndef VARLO_ENCODING_PACK_MASK_H_
#define VARLO_ENCODING_PACK_MASK_H_

#include <string>
#include <string_view>

namespace varlo::encoding {

// Returns `pack_text` with the value of every member named "Senha",
// "CartaoNumero", "CartaoValidade" or "CartaoCS" (at any depth) written as
// "***", quotes included: "Senha":"1234" becomes "Senha":"***". A value that
// is not a string (a number, an array, an object) is replaced as a whole by
// "***" as well, so that a card number sent as a JSON number is hidden too.
// Member names are compared as the pack reader reads them (exactly, after
// their escapes are decoded). Everything else, blanks and line breaks
// included, is kept byte for byte.
//
// Works on any text: invalid or truncated JSON is masked as far as its tokens
// can be told apart (a secret value cut off by the end of the text is masked
// to the end). Never fails.
std::string MaskPackSecrets(std::string_view pack_text);

}  // namespace varlo::encoding

#endif  // VARLO_ENCODING_PACK_MASK_H_
