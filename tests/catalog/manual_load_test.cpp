#include "catalog/manual_load.h"

#include <fstream>
#include <string>
#include <vector>

#include "catalog/load_sets.h"
#include "catalog_fixture.h"

namespace varlo::catalog::testing {
namespace {

const char* const kLoadFiles[] = {
    "mirtavo_produtos_cg.txt",
    "mirtavo_atendimentos_cg.txt",
    "mirtavo_garcons_cg.txt",
    "mirtavo_categorias_cg.txt",
    "mirtavo_opcionais_cg.txt",
    "mirtavo_produtosmontagem_cg.txt",
    "mirtavo_produtosmontagemitens_cg.txt",
    "mirtavo_produtoscomposicoes_cg.txt",
};
const int kSets[] = {4, 5, 6, 7, 8, 13, 14, 16};

class ManualLoadTest : public CatalogTest {
 protected:
  ManualLoadTest() : CatalogTest("manual_load") {}

  std::filesystem::path Folder() const { return folder() / "CARGA_MANUAL"; }

  ManualLoadResult Generate(std::vector<std::string>* written = nullptr) {
    return GenerateManualLoad(conn(), folder(),
                              [&](const std::filesystem::path& p) {
                                if (written != nullptr)
                                  written->push_back(p.filename().string());
                              });
  }
  std::string SetAnswer(int c) {
    command::Answer answer;
    LoadSet(ctx(), c, false, answer);
    return answer.text();
  }
};

TEST_F(ManualLoadTest, WritesEachSetAsCgAnswersItAndTheInstructions) {
  // A product file of an earlier run is replaced.
  std::filesystem::create_directory(Folder());
  {
    std::ofstream old(Folder() / "mirtavo_produtos_cg.txt");
    old << "carga antiga\r\ncom duas linhas\r\n";
  }
  std::vector<std::string> written;
  const ManualLoadResult result = Generate(&written);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message,
            "Copie os arquivos para a pasta \"MirtavoAndroid_Arquivos\" do "
            "equipamento "
            "Android.");
  EXPECT_EQ(result.folder, Folder());
  std::vector<std::string> expected_order(std::begin(kLoadFiles),
                                          std::end(kLoadFiles));
  expected_order.push_back("INSTRUÇÕES.TXT");
  EXPECT_EQ(written, expected_order);
  for (size_t i = 0; i < std::size(kLoadFiles); ++i) {
    EXPECT_EQ(ReadFile(Folder() / kLoadFiles[i]), SetAnswer(kSets[i]) + "\r\n")
        << kLoadFiles[i];
  }
  // UTF-8 as the list envelope carries it.
  EXPECT_NE(ReadFile(Folder() / "mirtavo_produtos_cg.txt").find("\xC3\x81GUA"),
            std::string::npos);
  EXPECT_EQ(ReadFile(Folder() / "INSTRUÇÕES.TXT"),
            "Copie os arquivos para a pasta \"MirtavoAndroid_Arquivos\" do "
            "equipamento "
            "Android.\r\n"
            "Voc\xEA deve ter executado o MirtavoAndroid pelo menos uma vez no "
            "dispositivo.\r\n");
}

TEST_F(ManualLoadTest, ASetWithoutRowsGivesItsEmptyEnvelope) {
  Exec("UPDATE \"Categorias\" SET \"Visivel\" = false");
  ASSERT_TRUE(Generate().ok);
  EXPECT_EQ(ReadFile(Folder() / "mirtavo_categorias_cg.txt"),
            "{\"DataSetName\":\"Categorias_DataSet\",\"DataSetCount\":0,"
            "\"DataFieldList\":[]}\r\n");
}

TEST_F(ManualLoadTest, AFolderThatCannotBeCreatedWritesNothing) {
  {
    std::ofstream blocker(Folder());  // a file where the folder should be
  }
  const ManualLoadResult result = Generate();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Crie o diretório \"" +
                                (folder() / "CARGA_MANUAL/").string() +
                                "\" para geração dos arquivos.");
  EXPECT_FALSE(std::filesystem::is_directory(Folder()));
}

TEST_F(ManualLoadTest, ADatabaseErrorStopsAtThatFile) {
  {
    std::filesystem::create_directory(Folder());
    std::ofstream old(Folder() / "mirtavo_opcionais_cg.txt");
    old << "antigo\r\n";
  }
  Exec("DROP VIEW \"vw_PALM_Categorias\"");
  std::vector<std::string> written;
  const ManualLoadResult result = Generate(&written);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("vw_PALM_Categorias"), std::string::npos)
      << result.message;
  EXPECT_EQ(written, (std::vector<std::string>{"mirtavo_produtos_cg.txt",
                                               "mirtavo_atendimentos_cg.txt",
                                               "mirtavo_garcons_cg.txt"}));
  EXPECT_TRUE(std::filesystem::exists(Folder() / "mirtavo_garcons_cg.txt"));
  // Files of the earlier run are gone, the rest is not written.
  EXPECT_FALSE(std::filesystem::exists(Folder() / "mirtavo_categorias_cg.txt"));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "mirtavo_opcionais_cg.txt"));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "INSTRUÇÕES.TXT"));
}

}  // namespace
}  // namespace varlo::catalog::testing
