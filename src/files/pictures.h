// Pictures the server hands out: any ".png" or ".jpg" file below the program
// folder, the maker's logo, and the product and category pictures the
// handhelds show next to items ("Imagens/Produtos/10.png"), with their list
// and an HTML preview of one picture.
//
// No document reaches a file outside the program folder: every name a
// request gives is looked up with FileInside (files/safe_path.h), so "..",
// absolute names and symbolic links leading out are answered like a missing
// file.
//
// Operations run inside the request order; not thread-safe.
#ifndef VARLO_FILES_PICTURES_H_
#define VARLO_FILES_PICTURES_H_

#include <filesystem>
#include <string>

#include "command/answer.h"
#include "command/command_context.h"

namespace varlo::files {

enum class PictureKind { kProduct, kCategory };

// The picture folder of `kind` below `program_folder`: "Imagens/Produtos" or
// "Imagens/Categorias", each segment found without regard to case when it
// exists in another case.
std::filesystem::path PictureFolder(const std::filesystem::path& program_folder,
                                    PictureKind kind);

// Creates both picture folders (and their parents) when they do not exist.
// A folder that cannot be created is left so: returns false then, true when
// both exist afterwards. Never throws.
bool CreatePictureFolders(const std::filesystem::path& program_folder);

// "/<path>.png" and "/<path>.jpg": the document, lower-cased and trimmed,
// names a file of the program folder (found without regard to case). When
// it is there, the answer is that file with the reason phrase "mypic" and
// "image/png" or "image/jpeg", and the result is true; otherwise the answer
// is untouched and the result false (the next rows of the table are tried).
bool ServeProgramFile(command::CommandContext& ctx, const std::string& document,
                      command::Answer& answer);

// "/logo.jpg": writes the logo (a PNG picture, whatever the name says) to
// "logo.jpg" in the program folder, replacing the file itself and never
// writing through a link, and answers that file with the reason phrase
// "mypic" and "image/jpeg". Throws std::runtime_error naming the file when
// it cannot be written.
void ServeLogo(command::CommandContext& ctx, command::Answer& answer);

// "/imglist.asp?tipo=<c|p>": the image list envelope of the pictures of
// categories (`kind` "c", any case) or products (anything else): one row per
// ".png" file whose name is a number, in name order, with its last change
// ("dd/MM/yyyy HH:mm:ss", the date alone at midnight) and its size in bytes.
void ListItemPictures(command::CommandContext& ctx, const std::string& kind,
                      command::Answer& answer);

// "/img.png", "/img.jpg", "/img.bmp" with tipo and id: the picture <id> plus
// the document's extension in the category folder (`type` "c", any case)
// or the product folder (anything else). With 2 parameters the answer is
// the picture (reason phrase "mypic" plus the extension, content type
// "image/" plus the extension); with 3 or more it is an HTML fragment that
// names the item (product or category, as its folder) and shows the picture.
// A missing picture answers "N&atilde;o existe imagem para o item"; a failed
// lookup of the item answers "Erro ao consultar produto/categoria..." (and
// is noted in the program log). Both fragments end with a "Voltar" link to
// the load-test page.
void ServeItemPicture(command::CommandContext& ctx, const std::string& document,
                      const std::string& type, const std::string& code,
                      std::size_t parameter_count, command::Answer& answer);

}  // namespace varlo::files

#endif  // VARLO_FILES_PICTURES_H_
