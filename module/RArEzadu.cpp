// Unit RArEzadu: the library's entry. It does nothing of its own at load or unload; the host
// drives everything through the exports of unit UCrearPrograma.
//
// The library's version resource: NUL-separated "key=value" texts in the ELF section
// "brovan_version", read without loading the library (readelf -p brovan_version RArEzadu.vqmx).

namespace {

[[gnu::used, gnu::section("brovan_version")]] const char kVersionResource[] =
    "Language=0409\0"
    "CodePage=1252\0"
    "FileDescription=Detalle Liquidación Comisariato y Bonos\0"
    "FileVersion=20.0.3.1\0"
    "ProductVersion=20.0.0.0\0"
    "ProductName=BrovaN\0"
    "LegalTrademarks=BrovaN\0";

} // namespace
