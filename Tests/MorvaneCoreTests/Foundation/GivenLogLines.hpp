/*
 * Holds a fixed table of log text, one row per category and group of text fragments, for tests to
 * compare the program's log output against. The table is built inside an inline function on its
 * first call, and every caller then gets a reference to the same constant object. Nothing here
 * matches or formats text; a caller walks the rows and applies the fragments itself.
 */
#pragma once

#include <string>
#include <vector>

namespace morvane::testing {

// A log line whose words the program is given: the fixed pieces between its values, in the
// language they are given in, whatever the interface shows.
struct GivenLogLine {
    // Not owned: the rows point at string literals, which live as long as the program. A category
    // can head several rows, as "Export" does, so a lookup has to go through the whole table and
    // not stop at the first hit.
    const char* category;
    // Spaces and punctuation belong to a fragment. In "事件 Tap 启动未就绪（tapRunning=" followed by
    // "），保持权限轮询", the value falls between the two and the second closes the first one's bracket. A
    // row is not a template to be joined in order, though: "屏幕已锁定" and "屏幕已解锁" (screen locked,
    // screen unlocked) are alternatives that share one row.
    std::vector<std::string> pieces;
};

// Every such line of the program.
inline const std::vector<GivenLogLine>& givenLogLines() {
    // Initialized once, even when several threads make the first call together. Since the function
    // is inline, all translation units that include the header share this one object.
    static const std::vector<GivenLogLine> lines = {
        {"Session", {"Fenro 会话开始", "  版本      : ", "  系统      : ", "  型号      : ", "  芯片      : ", "  内存      : ", "  PID       : ", "  时间      : "}},
        {"Session", {"— Fenro 退出 —"}},
        {"Export", {"诊断摘要写入失败: ", "诊断包降级导出失败: "}},
        {"Export", {"运行日志已导出到桌面: ", "日志导出失败：未找到当天日志文件", "诊断包已导出到桌面: "}},
        {"Permission", {"执行 ", " 失败: "}},
        {"Permission", {"resetGrant 权限重置未成功（可能受 MDM 管控或系统拒绝），已向用户报错并跳过误标记"}},
        {"Permission", {"系统权限已生效，事件监听已启动", "系统权限检查已暂停（当前已暂停监听）"}},
        {"Permission", {"事件 Tap 启动未就绪（tapRunning=", "），保持权限轮询", "辅助功能已授权但引擎未完全就绪（tapRunning="}},
        {"Action", {"已拒绝打开非安全链接 scheme=", "动作失败 action=", "动作结果未确认 action="}},
        {"Action", {"同家族多窗口悬停关闭标签页前已切换焦点窗口 pid="}},
        {"AI", {"无可用 profile，跳过 shortcutHelper 动作"}},
        {"AppState",
         {"，已进入系统挂起态并清理活跃输入/滚轮状态", "（仍处锁屏/离台态）", " 时会话仍处于锁屏/离台态（locked=", "），保持挂起等待解锁",
          " 防抖结束时仍处于锁屏/离台态，取消本次重建并保持挂起", "（防抖稳定且已解锁在台），校准权限并重建事件引擎连接"}},
        {"AppState", {"系统即将休眠", "显示器进入睡眠", "用户会话切换离台", "屏幕已锁定", "屏幕已解锁", "系统从休眠唤醒", "显示器唤醒", "用户会话重新激活", "屏幕物理拓扑变化"}},
        {"EventTap", {"XInput 2 事件 Tap 创建失败（可能缺少输入监听权限），事件监听未启动", "收到系统禁用事件: ", "handleEvent 耗时偏高: type="}},
        {"EventTap", {"辅助功能权限已丢失，停止无限退避重试并交由权限轮询接管", "输入保护：清理旧会话，", "s 后重试监听 (recoveries="}},
        {"EventTap", {"事件 Tap 端口连续启用失败（", " 次），销毁并重建 XInput 2 事件 Tap", "事件 Tap 端口已自愈重建并恢复监听"}},
        {"EventTap", {"重建 XInput 2 事件 Tap 连接失败（可能缺少输入监听权限或 X 服务器尚未就绪）", "stop 后 30s 仍滞留按键捕获，强制回收事件连接"}},
        {"EventTap", {"检测到同类手势/鼠标工具正在运行: ", "，可能产生事件抢占或拦截冲突"}},
        {"EventTap", {"系统合成事件权限（PostEvent）未授予，本次按键原样放行以防右键失灵", "手势超过 10s 未收到 up，看门狗自动取消"}},
        {"EventTap", {"检测到物理按键已松开但 mouseUp 丢失 (anywhere button=", ")，自动收尾会话", "检测到物理按键已松开但 mouseUp 丢失 (button=", ")，自动清理悬挂手势"}},
        {"SideButton", {"otherMouseDown button=", " (累计 "}},
        {"ClickReplay", {"点击序列化队列单个补发任务超时，强制释放以防后续右键死锁", "合成点击未回环到达 Fenro 会话层 Tap（疑似被系统权限或上游过滤拦截）phase="}},
        {"ClickReplay", {"isGranted(postEvent) 返回 false，系统未授予合成事件权限，无法补发按键 button=", "isGranted(postEvent) 返回 false，无法补发修饰点击 button="}},
        {"InputCapture", {"已识别可穿透的全屏浮层（如会议共享边框），手势改为作用于下方窗口 window=", "指针处被未证实可穿透的全屏浮层覆盖，本次按键原样放行 point="}},
        {"Multitouch", {"无法加载 evdev 触控板设备", "evdev 触控层符号缺失", "unregisterContactFrameCallback 符号缺失，stop 时无法显式注销回调"}},
        {"Multitouch", {"无可用多点触控设备（如仅外接普通鼠标系统）", "多点触控引擎初始化并启动成功 (devices="}},
        {"Config", {"旧配置目录迁移失败: ", "，回落读取旧目录 ", "保存配置失败: ", "加载配置失败: ", "配置已加载 source="}},
        {"Config", {"已合并新增预设手势规则到现有配置", "已合并新增出厂应用专属预设配置", "已移除遮蔽全局切换窗口手势的出厂规则 DU=强制刷新（", "已清理已停用的旧版 AI 手势规则（"}},
        {"Config", {"已移除遮蔽全局最小化手势的出厂规则 文件管理器 D=快速查看/预览，后续下划 D 将保持全局一致最小化窗口", "已升级全局切换窗口手势 DU 至 Fenro 原生 AltTab 窗口切换器"}},
        {"Config", {"已补充独立 Antigravity IDE 预设配置", "已将全局默认切换窗口手势从 DU 无损升级为单笔 ↖", "已将全局默认切换窗口手势调整为向下 D，最小化窗口手势调整为左上 ↖"}},
        {"Config", {"旧凭据版本清理失败；当前配置绑定已提交", "配置已保存到 SQLite", "配置备份失败（不影响保存）: ", "从备份恢复失败: "}},
        {"Config", {"已将损坏数据库隔离至 ", " 并重写干净配置库", "恢复文件保留在隔离目录: ", "重建恢复后的干净配置库失败: "}},
        {"Secrets", {"兼容凭据同步失败 status=", "，统一存储已提交"}},
        {"ClickCoach", {"markShown 写入失败（sqlite3_step=", "），冷却记录未更新"}},
        {"SystemCommands", {"Shell 执行失败: ", "Shell 脚本执行超时（>", "），已安全终止 pid=", " 秒"}},
        {"Updater", {"清理旧版更新恢复残留目录失败 (", "启动期已清理 ", " 个历史 .Fenro-Recovery 备份目录"}},
        {"Update", {"更新下载遇到瞬态网络中断，将在 ", "s 后自动断点续传重试（第 ", " 次）", "安装包版本号不匹配: expected="}},
        {"Update", {"发布清单 Ed25519 数字签名校验失败，已阻断自动更新", "无法创建临时更新目录: ", "发布清单中的 SHA-256 摘要格式无效，拒绝安装"}},
        {"Update", {"缺少安装包 SHA-256 校验摘要（fail-closed），已中止自动更新", "安装包完整性校验不匹配: expected=", "自动更新中止: ", "自动更新异常: "}},
        {"Lifecycle", {"SingleInstanceGuard: detected existing Fenro instance (pid=", "); forwarding focus and exiting duplicate."}},
    };
    // The reference stays valid until static objects are destroyed at exit, so callers can iterate
    // without copying the strings.
    return lines;
}

} // namespace morvane::testing
