#include "files/pictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "command/answer.h"
#include "files/item_lookup.h"
#include "files/logo.h"
#include "files_fixture.h"
#include "support/test_util.h"

namespace varlo::files {
namespace {

namespace fs = std::filesystem;
using testing::PutFile;
using varlo::testing::LogCapture;
using varlo::testing::ReadAll;
using varlo::testing::TempDir;
using varlo::testing::WriteAll;

constexpr char kBack[] = "<a href=\"/checkcomunicacao\">Voltar</a>";
constexpr char kNoPicture[] =
    "N&atilde;o existe imagem para o item<br>\r\n<hr>\r\n"
    "<a href=\"/checkcomunicacao\">Voltar</a>";

// Sets the file's last change to a local moment.
void SetLocalTime(const fs::path& file, int year, int month, int day, int hour,
                  int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  fs::last_write_time(
      file, std::chrono::file_clock::from_sys(moment));
}

class PicturesTest : public testing::FilesTest {
 protected:
  PicturesTest() : FilesTest("pictures") {}

  fs::path Products() const {
    return PictureFolder(program_folder(), PictureKind::kProduct);
  }
  fs::path Categories() const {
    return PictureFolder(program_folder(), PictureKind::kCategory);
  }

  // The answer of a picture request with these values, starting from the
  // default answer "DEFAULT".
  command::Answer Item(const std::string& document, const std::string& type,
                       const std::string& code, std::size_t count) {
    command::Answer answer;
    answer.SetText("DEFAULT");
    ServeItemPicture(ctx(), document, type, code, count, answer);
    return answer;
  }
};

TEST_F(PicturesTest, PictureFoldersAreCreatedAndFoundInAnyCase) {
  EXPECT_TRUE(CreatePictureFolders(program_folder()));
  EXPECT_TRUE(fs::is_directory(program_folder() / "Imagens/Produtos"));
  EXPECT_TRUE(fs::is_directory(program_folder() / "Imagens/Categorias"));
  EXPECT_TRUE(CreatePictureFolders(program_folder()));  // already there

  TempDir other;
  fs::create_directories(other.path() / "IMAGENS/produtos");
  EXPECT_EQ(PictureFolder(other.path(), PictureKind::kProduct),
            other.path() / "IMAGENS/produtos");

  TempDir blocked;
  WriteAll(blocked.path() / "Imagens", "a file where the folder goes");
  EXPECT_FALSE(CreatePictureFolders(blocked.path()));
}

TEST_F(PicturesTest, ProgramFilesAreServedFromTheProgramFolderOnly) {
  PutFile(program_folder() / "Imagens/Produtos/10.png", "png bytes");
  PutFile(program_folder() / "Fotos/Prato.JPG", "jpg bytes");
  PutFile(program_folder().parent_path() / "fora_do_programa.png", "secret");
  fs::create_symlink(program_folder().parent_path() / "fora_do_programa.png",
                     program_folder() / "atalho.png");
  const struct {
    const char* document;
    const char* file;  // "" when nothing is served
    const char* type;
  } cases[] = {
      {"/Imagens/Produtos/10.PNG", "Imagens/Produtos/10.png", "image/png"},
      {"/imagens/produtos/10.png", "Imagens/Produtos/10.png", "image/png"},
      {"  /FOTOS/prato.jpg  ", "Fotos/Prato.JPG", "image/jpeg"},
      {"/nao_existe.png", "", ""},
      {"/../fora_do_programa.png", "", ""},
      {"/imagens/../../fora_do_programa.png", "", ""},
      {"/atalho.png", "", ""},
      {"/imagens/produtos", "", ""},
      {"/Imagens/Produtos/10.gif", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    command::Answer answer;
    answer.SetText("DEFAULT");
    const bool served = ServeProgramFile(ctx(), c.document, answer);
    EXPECT_EQ(served, *c.file != '\0');
    if (served) {
      ASSERT_TRUE(answer.file().has_value());
      EXPECT_EQ(*answer.file(), fs::canonical(program_folder() / c.file));
      EXPECT_EQ(answer.content_type(), c.type);
      EXPECT_EQ(answer.reason(), "mypic");
    } else {
      EXPECT_FALSE(answer.file().has_value());
      EXPECT_EQ(answer.text(), "DEFAULT");
    }
  }
}

TEST_F(PicturesTest, TheLogoIsAPngOfItsSizeWrittenToTheProgramFolder) {
  const std::string_view png = LogoPng();
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto big_endian = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) |
           static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(big_endian(16), kLogoWidth);
  EXPECT_EQ(big_endian(20), kLogoHeight);
  EXPECT_EQ(kLogoWidth, 297);
  EXPECT_EQ(kLogoHeight, 105);
  // Carried byte for byte as committed.
  EXPECT_EQ(ReadAll(varlo::testing::SourceDir() / "src/files/logo/logo.png"),
            png);

  // An old logo is replaced.
  WriteAll(program_folder() / "logo.jpg", "old");
  command::Answer answer;
  ServeLogo(ctx(), answer);
  ASSERT_TRUE(answer.file().has_value());
  EXPECT_EQ(*answer.file(), program_folder() / "logo.jpg");
  EXPECT_EQ(answer.content_type(), "image/jpeg");
  EXPECT_EQ(answer.reason(), "mypic");
  EXPECT_EQ(ReadAll(program_folder() / "logo.jpg"), png);
  // Nothing else is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(program_folder()),
                          fs::directory_iterator()),
            1);
}

TEST_F(PicturesTest, TheLogoReplacesALinkInsteadOfWritingThroughIt) {
  const fs::path outside = program_folder().parent_path() / "nao_mexa.txt";
  WriteAll(outside, "keep me");
  fs::create_symlink(outside, program_folder() / "logo.jpg");
  command::Answer answer;
  ServeLogo(ctx(), answer);
  EXPECT_EQ(ReadAll(outside), "keep me");
  EXPECT_FALSE(fs::is_symlink(program_folder() / "logo.jpg"));
  EXPECT_EQ(ReadAll(program_folder() / "logo.jpg"), LogoPng());
  fs::remove(outside);
}

TEST_F(PicturesTest, TheLogoFailsLoudlyWhenItCannotBeWritten) {
  command::CommandContext nowhere = ctx();
  nowhere.program_folder = program_folder() / "nao_existe";
  command::Answer answer;
  answer.SetText("DEFAULT");
  EXPECT_THROW(ServeLogo(nowhere, answer), std::runtime_error);
  EXPECT_FALSE(answer.file().has_value());
}

TEST_F(PicturesTest, TheListHoldsNumberedPngPicturesWithTheirDateAndSize) {
  ASSERT_TRUE(CreatePictureFolders(program_folder()));
  PutFile(Categories() / "10.png", "123456");
  PutFile(Categories() / "2.PNG", "abc");
  PutFile(Categories() / "logo.png", "not numbered");
  PutFile(Categories() / "12.jpg", "not png");
  PutFile(Categories() / "-1.png", "sign");
  PutFile(Categories() / "1a.png", "letter");
  PutFile(program_folder().parent_path() / "99.png", "outside");
  fs::create_symlink(program_folder().parent_path() / "99.png",
                     Categories() / "99.png");
  SetLocalTime(Categories() / "10.png", 2018, 12, 25, 19, 5, 0);
  SetLocalTime(Categories() / "2.PNG", 2018, 12, 26, 0, 0, 0);
  const std::string expected =
      "{\"DataSetName\":\"ImgCategoriasDataSet\",\"DataSetCount\":2,"
      "\"DataSetHeaders\":[\"ProdutoID\",\"DataHora\",\"Bytes\"],"
      "\"DataSetValues\":[[\"10\",\"25/12/2018 19:05:00\",\"6\"],"
      "[\"2\",\"26/12/2018\",\"3\"]]}";
  for (const char* kind : {"c", "C"}) {
    command::Answer answer;
    ListItemPictures(ctx(), kind, answer);
    EXPECT_EQ(answer.text(), expected) << kind;
  }
  fs::remove(program_folder().parent_path() / "99.png");
}

TEST_F(PicturesTest, AnEmptyOrMissingFolderGivesAnEmptyList) {
  const std::string empty =
      "{\"DataSetName\":\"ImgCategoriasDataSet\",\"DataSetCount\":0,"
      "\"DataSetHeaders\":[\"ProdutoID\",\"DataHora\",\"Bytes\"],"
      "\"DataSetValues\":[]}";
  command::Answer answer;
  ListItemPictures(ctx(), "p", answer);  // no folders yet
  EXPECT_EQ(answer.text(), empty);
  ASSERT_TRUE(CreatePictureFolders(program_folder()));
  PutFile(Categories() / "10.png", "category only");
  for (const char* kind : {"p", "", "x"}) {
    ListItemPictures(ctx(), kind, answer);
    EXPECT_EQ(answer.text(), empty) << kind;
  }
}

TEST_F(PicturesTest, APictureOfTwoParametersIsTheFile) {
  ASSERT_TRUE(CreatePictureFolders(program_folder()));
  PutFile(Products() / "10.png", "product png");
  PutFile(Categories() / "10.jpg", "category jpg");
  PutFile(Categories() / "10.bmp", "category bmp");
  const struct {
    const char* document;
    const char* type;
    const char* file;
    const char* content_type;
    const char* reason;
  } cases[] = {
      {"/img.png", "p", "Imagens/Produtos/10.png", "image/png", "mypic.png"},
      {"/img.jpg", "c", "Imagens/Categorias/10.jpg", "image/jpg", "mypic.jpg"},
      {"/IMG.BMP", "C", "Imagens/Categorias/10.bmp", "image/bmp", "mypic.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    const command::Answer answer = Item(c.document, c.type, "10", 2);
    ASSERT_TRUE(answer.file().has_value());
    EXPECT_EQ(*answer.file(), fs::canonical(program_folder() / c.file));
    EXPECT_EQ(answer.content_type(), c.content_type);
    EXPECT_EQ(answer.reason(), c.reason);
  }
}

TEST_F(PicturesTest, AMissingPictureOrOneOutsideTheFolderIsNotThere) {
  ASSERT_TRUE(CreatePictureFolders(program_folder()));
  PutFile(Products() / "10.png", "product png");
  PutFile(program_folder() / "segredo.png", "not a product picture");
  PutFile(program_folder().parent_path() / "fora.png", "outside");
  const struct {
    const char* type;
    const char* code;
  } cases[] = {
      {"c", "10"},  // only the product has one
      {"p", "11"},
      {"p", "../../segredo"},
      {"p", "..\\..\\segredo"},
      {"p", "/etc/passwd"},
      {"p", "../../../fora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    for (std::size_t count : {2u, 3u}) {
      const command::Answer answer = Item("/img.png", c.type, c.code, count);
      EXPECT_FALSE(answer.file().has_value());
      EXPECT_EQ(answer.text(), kNoPicture);
    }
  }
}

TEST_F(PicturesTest, APreviewNamesTheItemOfThePicturesFolder) {
  ASSERT_TRUE(CreatePictureFolders(program_folder()));
  PutFile(Products() / "10.png", "product png");
  PutFile(Products() / "99.png", "no such product");
  PutFile(Categories() / "10.png", "category png");
  const struct {
    const char* type;
    const char* code;
    std::string expected;
  } cases[] = {
      {"p", "10",
       "Produto: ÁGUA & \"GÁS\" (10)<br> \r\n"
       "<img src=\"/img.png?tipo=p&id=10\">\r\n<hr>\r\n" +
           std::string(kBack)},
      {"c", "10",
       "Categoria: BEBIDAS (10)<br> \r\n"
       "<img src=\"/img.png?tipo=c&id=10\">\r\n<hr>\r\n" +
           std::string(kBack)},
      // A type in capitals, or any other text, still names the item of the
      // folder the picture came from.
      {"P", "10",
       "Produto: ÁGUA & \"GÁS\" (10)<br> \r\n"
       "<img src=\"/img.png?tipo=P&id=10\">\r\n<hr>\r\n" +
           std::string(kBack)},
      {"x", "10",
       "Produto: ÁGUA & \"GÁS\" (10)<br> \r\n"
       "<img src=\"/img.png?tipo=x&id=10\">\r\n<hr>\r\n" +
           std::string(kBack)},
      // No such product: the lookup is empty.
      {"p", "99",
       "Produto:  ()<br> \r\n<img src=\"/img.png?tipo=p&id=99\">\r\n"
       "<hr>\r\n" +
           std::string(kBack)},
      // A value cannot end the attribute it is written into.
      {"p\"><b>", "10",
       "Produto: ÁGUA & \"GÁS\" (10)<br> \r\n"
       "<img src=\"/img.png?tipo=p%22%3E%3Cb%3E&id=10\">\r\n<hr>\r\n" +
           std::string(kBack)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    LogCapture log;
    const command::Answer answer = Item("/IMG.PNG", c.type, c.code, 3);
    EXPECT_FALSE(answer.file().has_value());
    EXPECT_EQ(answer.text(), c.expected);
    EXPECT_EQ(log.Lines().size(), 0u);
  }
}

TEST_F(PicturesTest, AFailedLookupAnswersTheErrorFragmentAndIsLogged) {
  ASSERT_TRUE(CreatePictureFolders(program_folder()));
  PutFile(Products() / "abc.png", "named by a text");
  LogCapture log;
  const command::Answer answer = Item("/img.png", "p", "abc", 3);
  EXPECT_EQ(answer.text(),
            "Erro ao consultar produto/categoria...<br>\r\n<hr>\r\n" +
                std::string(kBack));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("abc.png"), std::string::npos);
  EXPECT_FALSE(conn().InTransaction());
}

TEST_F(PicturesTest, LookupsGiveCodeNameAndPrice) {
  const struct {
    const char* code;
    const char* id;
    const char* name;
    const char* price;
  } products[] = {
      {"10", "10", "ÁGUA & \"GÁS\"", "R$ 12,50"},
      {"010", "10", "ÁGUA & \"GÁS\"", "R$ 12,50"},
      {"20", "20", "SUCO", "R$ 0,00"},
      {"30", "30", "PIZZA GIGANTE", "R$ 1234,50"},
      {"99", "", "", ""},
  };
  for (const auto& p : products) {
    SCOPED_TRACE(p.code);
    const ItemLookup item = LookupProduct(ctx(), p.code);
    EXPECT_EQ(item.id, p.id);
    EXPECT_EQ(item.name, p.name);
    EXPECT_EQ(item.price, p.price);
  }
  const ItemLookup category = LookupCategory(ctx(), "20");
  EXPECT_EQ(category.id, "20");
  EXPECT_EQ(category.name, "PIZZAS");
  EXPECT_EQ(category.price, "");
  EXPECT_EQ(LookupCategory(ctx(), "77").id, "");
  EXPECT_THROW(LookupProduct(ctx(), "abc"), db::SqlError);
  EXPECT_THROW(LookupCategory(ctx(), "1' OR '1'='1"), db::SqlError);

  command::CommandContext no_database = ctx();
  no_database.conn = nullptr;
  EXPECT_THROW(LookupProduct(no_database, "10"), std::runtime_error);
}

}  // namespace
}  // namespace varlo::files
