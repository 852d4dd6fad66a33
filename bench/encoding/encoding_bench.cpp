// The list envelope of 10,000 rows by 8 columns, and the parsing and reading
// of a 200-line order pack, each done by our code and by nlohmann::json.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "encoding/dataset_json.h"
#include "encoding/json_pack.h"

namespace {

using varlo::encoding::TableRows;

// Rows like a product load: codes, names with accents and the odd quote or
// slash, prices, quantities, moments and flags, as value texts.
const TableRows& ProductRows() {
  static const TableRows rows = [] {
    TableRows t({"Codigo", "Descricao", "Categoria", "Preco", "Quantidade",
                 "Unidade", "DataDeEdicao", "Ativo"});
    for (int i = 0; i < 10000; ++i) {
      t.AddRow({std::to_string(1000 + i),
                "Por\xC3\xA7\xC3\xA3o de fil\xC3\xA9 \"especial\" n\xC2\xBA " +
                    std::to_string(i),
                std::to_string(i % 40), std::to_string(i % 97) + ",5",
                std::to_string(i % 7), i % 3 == 0 ? "KG" : "UN",
                "25/12/2018 19:" + std::to_string(10 + i % 50) + ":00",
                i % 5 == 0 ? "False" : "True"});
    }
    return t;
  }();
  return rows;
}

void BM_ListEnvelope_Ours(benchmark::State& state) {
  const TableRows& rows = ProductRows();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = varlo::encoding::DataSetToJson("Produtos_DataSet", rows);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * rows.Rows());
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ListEnvelope_Ours)->Unit(benchmark::kMillisecond);

void BM_ListEnvelope_Nlohmann(benchmark::State& state) {
  const TableRows& rows = ProductRows();
  std::size_t bytes = 0;
  std::string scratch;
  for (auto _ : state) {
    nlohmann::ordered_json root;
    root["DataSetName"] = "Produtos_DataSet";
    root["DataSetCount"] = rows.Rows();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int r = 0; r < rows.Rows(); ++r) {
      nlohmann::ordered_json row = nlohmann::ordered_json::object();
      for (int c = 0; c < rows.Columns(); ++c) {
        row[std::string(rows.ColumnName(c))] =
            std::string(rows.ValueText(r, c, &scratch));
      }
      list.push_back(std::move(row));
    }
    root["DataFieldList"] = std::move(list);
    std::string out = root.dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * rows.Rows());
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ListEnvelope_Nlohmann)->Unit(benchmark::kMillisecond);

constexpr int kPackLines = 200;

// An order pack as the handhelds send it: every member a string, a few
// optional ones filled, two sub-items per line.
const std::string& OrderPack() {
  static const std::string pack = [] {
    std::string p = "{\"DataSetName\":\"Pedido_DataSet\",\"DataSetCount\":\"" +
                    std::to_string(kPackLines) + "\",\"DataFieldList\":[";
    for (int i = 0; i < kPackLines; ++i) {
      if (i > 0) p += ",\r\n";
      const std::string n = std::to_string(i);
      p += "{\"UniqueID\":\"6f9619ff-8b86-d011-b42d-" +
           std::string(12 - n.size(), '0') + n +
           "\",\"Unidade\":\"1\",\"Atendimento\":\"" + std::to_string(i % 60) +
           "\",\"Garcon\":\"12\",\"Produto\":\"" + std::to_string(1000 + i) +
           "\",\"Quantidade\":\"1.5\",\"Observacoes\":\"sem cebola, "
           "bem passado \\u00e0 moda\",\"Localizacao\":\"Mesa " +
           n +
           "\",\"Cliente\":\"\",\"Entrega_Nome\":\"\",\"Dinheiro\":\"12,50\","
           "\"CartaoNumero\":\"\",\"DeviceID\":\"android-42\",\"Itens\":["
           "{\"ProdutoID\":\"77\",\"Quantidade\":\"1\",\"Tipo\":\"O\"},"
           "{\"ProdutoID\":\"78\",\"Quantidade\":\"2\",\"Tipo\":\"A\"}]}";
    }
    return p + "]}";
  }();
  return pack;
}

constexpr const char* kRequired[] = {
    "UniqueID",   "Unidade",     "Atendimento", "Garcon", "Produto",
    "Quantidade", "Observacoes", "Localizacao", "Cliente"};
constexpr const char* kOptional[] = {
    "Entrega_Nome", "Entrega_Endereco", "Dinheiro", "Cheque",
    "CartaoNumero", "ClienteNome",      "DeviceID"};

void BM_PackRead_Ours(benchmark::State& state) {
  using namespace varlo::encoding;
  const std::string& text = OrderPack();
  for (auto _ : state) {
    const JsonValue root = ParseJson(text);
    std::size_t total = 0;
    for (const JsonValue& record : PackRecords(root)) {
      for (const char* name : kRequired) total += PackText(record, name).size();
      for (const char* name : kOptional) {
        if (PackFilled(record, name)) total += PackText(record, name).size();
      }
      total += static_cast<std::size_t>(PackMoney(record, "Dinheiro").units());
      for (const JsonValue& item : record.Find("Itens")->elements()) {
        total += PackText(item, "ProdutoID").size() +
                 PackText(item, "Quantidade").size() +
                 PackText(item, "Tipo").size();
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kPackLines);
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PackRead_Ours)->Unit(benchmark::kMicrosecond);

void BM_PackRead_Nlohmann(benchmark::State& state) {
  const std::string& text = OrderPack();
  for (auto _ : state) {
    const nlohmann::json root = nlohmann::json::parse(text);
    std::size_t total = 0;
    for (const auto& record : root.at("DataFieldList")) {
      for (const char* name : kRequired) {
        total += record.at(name).get<std::string>().size();
      }
      for (const char* name : kOptional) {
        const auto it = record.find(name);
        if (it != record.end() && it->is_string() &&
            !it->get_ref<const std::string&>().empty()) {
          total += it->get<std::string>().size();
        }
      }
      std::string money = record.at("Dinheiro").get<std::string>();
      for (char& c : money) {
        if (c == ',') c = '.';
      }
      total += static_cast<std::size_t>(std::llround(std::stod(money) * 10000));
      for (const auto& item : record.at("Itens")) {
        total += item.at("ProdutoID").get<std::string>().size() +
                 item.at("Quantidade").get<std::string>().size() +
                 item.at("Tipo").get<std::string>().size();
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kPackLines);
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PackRead_Nlohmann)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
