#pragma once

#include <string>

// The alliance's order report for the fakes: a workbook with two worksheets of orders in all four
// states and on several promotion positions (tests/fixtures/orders/order_report.xls).
std::string sampleOrderReport();
