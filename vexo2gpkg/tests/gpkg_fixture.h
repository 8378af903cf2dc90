// gpkg_fixture.h - jobs built in code, vexo2gpkg run over them, and the
// GeoPackage read back through GDAL.
#pragma once

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/fixtures.h"
#include "vexo2gpkg/vexo2gpkg.h"

namespace v2g::test {

using namespace cad::test;

/// Origin of the sheet 30SVK1234N in centimetres.
constexpr std::int32_t kOx = 41300000, kOy = 442450000;

/// A 1:1000 urban job of one sheet (30SVK1234N, element file SVK1234N.bin) in `dir`.
inline void one_sheet_job(const TempDir& dir, const std::vector<Elem>& elems, char modalidad = 'U') {
    std::string list = header_line(modalidad, 30, 1000) + "\n" + sheet_line("30SVK1234N") + "\n";
    dir.write("TREN", list);
    dir.write(modalidad == 'U' ? "SVK1234N.bin" : "30SVK123.bin", element_file(elems));
}

/// Runs the conversion in `dir` (as the program does after -C).
inline RunResult convert(const TempDir& dir, Summary& s, std::string* err_text = nullptr) {
    ChangeDir cd(dir.path);
    Options o;
    o.quiet = true;
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* err = open_memstream(&buf, &len);
    RunResult r = run_vexo2gpkg(o, err, s);
    std::fclose(err);
    if (err_text) *err_text = std::string(buf, len);
    std::free(buf);
    return r;
}

struct Gpkg {
    GDALDatasetUniquePtr ds;
    explicit Gpkg(const std::string& path) {
        GDALAllRegister();
        ds.reset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    }
    OGRLayer* layer(const char* name) const { return ds ? ds->GetLayerByName(name) : nullptr; }
    long count(const char* name) const {
        OGRLayer* l = layer(name);
        return l ? static_cast<long>(l->GetFeatureCount()) : -1;
    }
    /// Features of a layer whose attribute filter holds.
    std::vector<std::unique_ptr<OGRFeature>> features(const char* name, const char* where = nullptr) const {
        std::vector<std::unique_ptr<OGRFeature>> out;
        OGRLayer* l = layer(name);
        if (!l) return out;
        l->SetAttributeFilter(where);
        l->ResetReading();
        while (OGRFeature* f = l->GetNextFeature()) out.emplace_back(f);
        l->SetAttributeFilter(nullptr);
        return out;
    }
    /// Topology problems by kind.
    std::map<std::string, int> problems() const {
        std::map<std::string, int> m;
        for (auto& f : features("topologia")) ++m[f->GetFieldAsString("tipo")];
        return m;
    }
};

/// A square block of side `w` cm at (x, y) as one closed block line.
inline Elem block_outline(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return line("111101", {x, y, 0, x + w, y, 0, x + w, y + h, 0, x, y + h, 0, x, y, 0});
}

}  // namespace v2g::test
