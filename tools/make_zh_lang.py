#!/usr/bin/env python3
"""Writes res/lang/zh.lang, the Simplified Chinese texts, from the table below (index: text)."""
import json
import os

ZH = [
    "复古游戏", "收藏", "游戏", "街机", "NEOGEO", "FC", "SFC", "GB", "GBA", "MD",
    "GPSP", "SMS", "PS", "PCE", "其他", "设置", "游戏信息", "设备信息", "播放列表", "文件",
    "电量信息", "电量测试", "按键映射", "语言", "音量", "背景音乐音量", "亮度", "刷新游戏", "恢复出厂设置", "刷机模式",
    "设备信息", "硬件测试", "电量信息", "状态:", "延迟:", "成功率:", "失败率:", "已停止", "运行中", "ADC:",
    "充电中", "OTG", "未连接", "错误", "收藏", "取消", "确定", "秒", "于", "播放列表",
    "清空", "打开", "移除", "刷新", "刷新游戏", "添加收藏", "升级", "升级系统?", "SD卡空间不足\n剩余%dM", "型号",
    "序列号", "版本", "处理器", "%dMHz", "内存", "%dM", "SD卡", "恢复默认设置", "恢复所有系统\n设置,TF卡内容\n不会被删除", "刷新TF卡上的游戏",
    "重置", "默认", "旋转90", "映射3", "未知", "加载中", "加载中", "清空列表", "清空最近游戏列表,\nTF卡内容\n不会被删除", "清空收藏",
    "清空列表中所有游戏,\nTF卡内容\n不会被删除", "移除收藏", "从列表中移除游戏,\nTF卡内容\n不会被删除", "扫描游戏", "游戏信息", "创建缓存", "关机", "%d秒后关机", "打开", "返回",
    "导航", "菜单", "继续", "保存", "读取", "音量", "退出游戏", "记录 %d/%d", "空", "无缩略图",
    "读取失败", "保存失败", "存档%d已保存", "主题", "默认", "搜索",
]
assert len(ZH) == 106, len(ZH)

doc = {"lang": "简体中文"}
for i, text in enumerate(ZH):
    doc[str(i)] = text
out = os.path.join(os.path.dirname(__file__), "..", "res", "lang", "zh.lang")
with open(out, "w", encoding="utf-8") as f:
    json.dump(doc, f, ensure_ascii=False, indent="\t")
    f.write("\n")
