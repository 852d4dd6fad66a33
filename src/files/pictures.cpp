/*
 * Serves pictures from the program folder: any ".png" or ".jpg" document, the logo, and product
 * and category pictures with their list and an HTML preview. Each name from a request goes through
 * FileInside, and the list uses IsInsideFolder to drop files whose links lead out. The logo is
 * rewritten on each request by ReplaceFile, which writes a temporary file in the same folder and
 * renames it over the target. File answers carry the "mypic" reason phrase, and item pictures
 * append their extension to it.
 */
#include "files/pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/log.h"
#include "base/moment.h"
#include "base/text.h"
#include "encoding/answer_shapes.h"
#include "encoding/value_text.h"
#include "files/item_lookup.h"
#include "files/logo.h"
#include "files/safe_path.h"

namespace varlo::files {
namespace {

namespace fs = std::filesystem;

// ServeItemPicture appends the extension to this phrase, giving for example "mypic.png".
constexpr std::string_view kReason = "mypic";

std::string_view FolderName(PictureKind kind) {
  return kind == PictureKind::kCategory ? "Imagens/Categorias"
                                        : "Imagens/Produtos";
}

// Only "c" or "C" selects categories; "", "p" or any other text falls to products.
PictureKind KindOf(std::string_view type) {
  return base::LowerAscii(type) == "c" ? PictureKind::kCategory
                                       : PictureKind::kProduct;
}

// The preview leads back to the page its form is on; a link rather than the
// browser's history, because the pages run no script.
std::string BackLink() { return "<a href=\"/checkcomunicacao\">Voltar</a>"; }

// Writes `bytes` as `file` by renaming a new file of the same folder over
// it, so that a link standing at that name is replaced, not followed.
void ReplaceFile(const fs::path& file, std::string_view bytes) {
  // mkstemp replaces the six X's in place, so the buffer must be writable. Keeping the temporary
  // file in the target's folder keeps the rename within one file system.
  std::string temp = (file.parent_path() / ".logo-XXXXXX").string();
  const int fd = mkstemp(temp.data());
  // Holds the first errno seen; each later step runs only while it is 0, so the exception names
  // the first failure.
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // write may take fewer bytes than asked. For example, if 10000 bytes are sent and 4096 are
    // taken, the next call asks for 5904.
    for (std::size_t written = 0; error == 0 && written < bytes.size();) {
      const ssize_t n =
          write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0) error = errno;
      else written += static_cast<std::size_t>(n);
    }
    // mkstemp creates the file readable only by its owner; 0644 gives it ordinary read rights.
    if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
    close(fd);
    if (error == 0 && std::rename(temp.c_str(), file.c_str()) != 0)
      error = errno;
    // Removes the temporary file whenever a step failed. After a successful rename no file remains
    // at that name.
    if (error != 0) std::remove(temp.c_str());
  }
  if (error != 0) {
    throw std::runtime_error("Arquivo " + file.string() + ": não pôde ser gravado: " +
                             std::strerror(error));
  }
}

}  // namespace

fs::path PictureFolder(const fs::path& program_folder, PictureKind kind) {
  const fs::path images = base::FileInFolderNoCase(program_folder, "Imagens");
  return base::FileInFolderNoCase(
      images, kind == PictureKind::kCategory ? "Categorias" : "Produtos");
}

bool CreatePictureFolders(const fs::path& program_folder) {
  bool ok = true;
  // Both kinds are tried even when the first fails; ok remembers any failure.
  for (PictureKind kind : {PictureKind::kProduct, PictureKind::kCategory}) {
    if (!base::ForceFolder(PictureFolder(program_folder, kind))) ok = false;
  }
  return ok;
}

bool ServeProgramFile(command::CommandContext& ctx, const std::string& document,
                      command::Answer& answer) {
  const std::string name = base::LowerAscii(base::TrimBlanks(document));
  // A name under four characters cannot end in ".png" or ".jpg", and the check also keeps the
  // substr below in range.
  if (name.size() < 4) return false;
  const std::string_view suffix = std::string_view(name).substr(name.size() - 4);
  const char* type = suffix == ".png"   ? "image/png"
                     : suffix == ".jpg" ? "image/jpeg"
                                        : nullptr;
  if (type == nullptr) return false;
  const std::optional<fs::path> file =
      FileInside(ctx.program_folder, std::string_view(name).substr(1));
  if (!file) return false;
  answer.SetFile(*file, type, std::string(kReason));
  return true;
}

void ServeLogo(command::CommandContext& ctx, command::Answer& answer) {
  const fs::path file = ctx.program_folder / "logo.jpg";
  // A failed write throws before the answer is set, leaving it untouched.
  ReplaceFile(file, LogoPng());
  answer.SetFile(file, "image/jpeg", std::string(kReason));
}

void ListItemPictures(command::CommandContext& ctx, const std::string& kind,
                      command::Answer& answer) {
  const fs::path folder = PictureFolder(ctx.program_folder, KindOf(kind));
  std::vector<encoding::ImageRow> rows;
  // Names that are not numbers, such as "capa.png", are skipped; "10.png" gives the code "10".
  for (const std::string& path : base::FindFiles(folder, "*.png", false)) {
    std::string code = base::FileNameWithoutExt(path);
    if (!base::IsNumber(code)) continue;
    // A link that leads out of the program folder is not listed, as it is
    // not served.
    if (!IsInsideFolder(ctx.program_folder, path)) continue;
    const auto changed = base::FileDateTime(path);
    const auto size = base::FileSize64(path);
    // A file whose date or size cannot be read is left out rather than listed with a partial row.
    if (!changed || !size) continue;
    const base::LocalMoment m = base::ToLocalMoment(*changed);
    rows.push_back({std::move(code),
                    encoding::DateTimeText(m.year, m.month, m.day, m.hour,
                                           m.minute, m.second,
                                           m.millisecond != 0),
                    std::to_string(*size)});
  }
  answer.SetText(encoding::ImageListEnvelope(rows));
}

void ServeItemPicture(command::CommandContext& ctx, const std::string& document,
                      const std::string& type, const std::string& code,
                      std::size_t parameter_count, command::Answer& answer) {
  const std::string lower_document = base::LowerAscii(document);
  // The last dot gives the extension, so "/img.PNG" yields ".png"; with no dot the extension is
  // empty and the file name is the code alone.
  const std::size_t dot = lower_document.rfind('.');
  const std::string extension =
      dot == std::string::npos ? std::string() : lower_document.substr(dot);
  const PictureKind kind = KindOf(type);
  const std::optional<fs::path> file = FileInside(
      ctx.program_folder, std::string(FolderName(kind)) + "/" + code + extension);
  if (!file) {
    answer.SetText("N&atilde;o existe imagem para o item<br>\r\n<hr>\r\n" +
                   BackLink());
    return;
  }
  if (parameter_count == 2) {
    // The content type is the extension without its dot, so ".jpg" gives "image/jpg".
    answer.SetFile(*file, "image/" + extension.substr(1),
                   std::string(kReason) + extension);
    return;
  }
  ItemLookup item;
  // Only std::runtime_error is caught here; it is logged and answered with the error fragment.
  try {
    item = kind == PictureKind::kCategory ? LookupCategory(ctx, code)
                                          : LookupProduct(ctx, code);
  } catch (const std::runtime_error& e) {
    LogLine("Figura " + code + extension +
            ": a consulta do produto ou da categoria falhou: " +
            OneLine(e.what()));
    answer.SetText("Erro ao consultar produto/categoria...<br>\r\n<hr>\r\n" +
                   BackLink());
    return;
  }
  // The img source names the same document carrying only tipo and id, both percent-encoded, so the
  // browser fetches the raw picture.
  answer.SetText(std::string(kind == PictureKind::kCategory ? "Categoria: "
                                                            : "Produto: ") +
                 item.name + " (" + item.id + ")<br> \r\n" + "<img src=\"" +
                 lower_document + "?tipo=" + base::PercentEncode(type) +
                 "&id=" + base::PercentEncode(code) + "\">\r\n<hr>\r\n" +
                 BackLink());
}

}  // namespace varlo::files
