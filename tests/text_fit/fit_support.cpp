#include <QRegularExpression>

#include "tests/text_fit/fit_fixture.h"
#include "ui/controls.h"

namespace fit {
namespace {

// Family name without its index: "edit_ch_delay_3" -> "edit_ch_delay_".
QString Family(const QString& name) {
    static const QRegularExpression kIndex(QStringLiteral("\\d+$"));
    QString f = name;
    f.remove(kIndex);
    return f;
}

}  // namespace

QStringList MainWindowAlternatives(const QWidget* control) {
    static const QHash<QString, QStringList> kByName = {
        {"btnConnect", {"${btn_connected}", "${btn_connecting}", "${btn_disconnected}"}},
        {"btn_amp_onoff", {"${amp_on}", "${amp_off}"}},
        {"btn_rem_out1_onoff", {"${rem_out1_on}", "${rem_out1_off}"}},
        {"btn_rem_out2_onoff", {"${rem_out2_on}", "${rem_out2_off}"}},
        {"btn_2ohm_spk", {"${btn_2ohm_spk}", "${btn_4ohm_spk}"}},
        {"btn_noise_gate", {"${btn_noise_gate_on}", "${btn_noise_gate_off}"}},
        {"btn_bypass", {"${bypass_eq}", "${restore_eq}"}},
        {"btn_arg_eq", {"${peq_mode}", "${geq_mode}"}},
        {"ch_phase", {"${positive_phase}", "${reverse phase}"}},
        {"label_channel_name", {"CH8"}},
        {"edit_main_volume", {"66", "${off}"}},
        {"edit_acc", {"10", "${off}"}},
        {"edit_ch_volume", {"-59.9", "-10.0", "0.0", "${off}"}},
        {"hp_freq", {"20000Hz", "20Hz"}},
        {"lp_freq", {"20000Hz", "20Hz"}},
    };
    static const QHash<QString, QStringList> kByFamily = {
        {"ch_phase_", {"${phase_short}"}},
        {"ch_output_btn_",
         {"${empty}",
          "${front_left_tweeter}",
          "${front_left_midrange}",
          "${front_left_woofer}",
          "${front_left_mid_twee}",
          "${front_left_mid_woof}",
          "${front_left_full}",
          "${front_right_tweeter}",
          "${front_right_midrange}",
          "${front_right_woofer}",
          "${front_right_mid_twee}",
          "${front_right_mid_woof}",
          "${front_right_full}",
          "${rear_left_tweeter}",
          "${rear_left_woofer}",
          "${rear_left_full}",
          "${rear_right_tweeter}",
          "${rear_right_woofer}",
          "${rear_right_full}",
          "${center_tweeter}",
          "${center_woofer}",
          "${center_full}",
          "${left_subwoofer_freq}",
          "${right_subwoofer_freq}",
          "${subwoofer_freq}"}},
        {"ch_enable_", {"CH8"}},
        {"delay_lable_", {"${unit_ms}", "${unit_cm}", "${unit_inch}"}},
        // 15 ms in each unit: ms, cm, inch.
        {"edit_ch_delay_", {"15.000", "519", "204"}},
        {"spk_delay_", {"15.000", "519", "204"}},
        {"edit_ch_volume_", {"-59.9", "-10.0", "0.0", "${off}"}},
        {"eq_freq_", {"20000", "10000"}},
        {"eq_q_", {"28.852", "0.404"}},
        {"eq_gain_", {"-18.0", "-10.0", "12.0"}},
    };
    const QString name = control->objectName();
    QStringList written = kByName.value(name);
    if (written.isEmpty()) written = kByFamily.value(Family(name));
    QStringList out;
    for (const QString& w : written) out << ui::resolve(w);
    return out;
}

std::string Report(const std::vector<Misfit>& misfits, const QString& context) {
    std::string out;
    for (const Misfit& m : misfits) out += m.Describe(context).toStdString() + "\n";
    return out;
}

}  // namespace fit
