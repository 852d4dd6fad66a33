// Feeds any bytes to the pack reader, the accessors and the pack masking.
// Checks, beyond the absence of crashes and undefined behaviour, that the
// masking keeps a valid pack valid and leaves no secret value in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "encoding/json_pack.h"
#include "encoding/pack_mask.h"

namespace {

using varlo::encoding::JsonError;
using varlo::encoding::JsonValue;

void Check(bool ok, const char* what) {
  if (!ok) {
    __builtin_trap();
  }
  (void)what;
}

// Every accessor on every member of the record; failures are expected values.
void ReadEveryMember(const JsonValue& record) {
  for (const auto& member : record.members()) {
    const std::string_view name = member.name;
    using namespace varlo::encoding;
    Check(PackHas(record, name), "a listed member is present");
    try {
      PackFilled(record, name);
    } catch (const JsonError&) {
    }
    try {
      PackNonZero(record, name);
    } catch (const JsonError&) {
    }
    try {
      PackText(record, name);
    } catch (const JsonError&) {
    }
    try {
      PackInt(record, name);
    } catch (const JsonError&) {
    }
    try {
      PackBool(record, name);
    } catch (const JsonError&) {
    }
    try {
      PackFloat(record, name);
    } catch (const JsonError&) {
    }
    try {
      PackMoney(record, name);
    } catch (const JsonError&) {
    }
  }
}

bool IsSecret(std::string_view name) {
  return name == "Senha" || name == "CartaoNumero" ||
         name == "CartaoValidade" || name == "CartaoCS";
}

// No secret member anywhere below `v` holds anything but "***".
void CheckMasked(const JsonValue& v) {
  for (const auto& member : v.members()) {
    if (IsSecret(member.name)) {
      Check(member.value.is_string() && member.value.text() == "***",
            "secret masked");
    } else {
      CheckMasked(member.value);
    }
  }
  for (const JsonValue& element : v.elements()) CheckMasked(element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string masked = varlo::encoding::MaskPackSecrets(text);
  JsonValue root;
  try {
    root = varlo::encoding::ParseJson(text);
  } catch (const JsonError&) {
    return 0;
  }
  JsonValue masked_root;
  try {
    masked_root = varlo::encoding::ParseJson(masked);
  } catch (const JsonError&) {
    Check(false, "masking keeps a valid pack valid");
  }
  CheckMasked(masked_root);
  Check(masked_root.members().size() == root.members().size(),
        "masking keeps the members");
  for (const JsonValue& record : varlo::encoding::PackRecords(root)) {
    ReadEveryMember(record);
  }
  const auto parts = varlo::encoding::QuestionnaireParts(root);
  if (parts.cliente != nullptr) ReadEveryMember(*parts.cliente);
  for (const JsonValue& answer : parts.answers) ReadEveryMember(answer);
  ReadEveryMember(root);
  return 0;
}
