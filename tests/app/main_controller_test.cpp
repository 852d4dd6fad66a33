#include "app/main_controller.h"

#include <gtest/gtest.h>

namespace varlo::app {
namespace {

TEST(MainControllerTest, PortErrorText) {
  EXPECT_EQ(PortErrorText(8690, "0.0.0.0:8690: Address already in use"),
            "Problemas possivelmente ao tentar abrir a porta 8690.\r\n"
            "A porta pode estar sendo utilizada por outro programa.\r\n"
            "Veja o erro detalhado:\r\n0.0.0.0:8690: Address already in use");
}

}  // namespace
}  // namespace varlo::app
