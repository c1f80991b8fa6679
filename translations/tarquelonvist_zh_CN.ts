<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>ArcGauge</name>
    <message>
        <source>Temperature</source>
        <translation>温度</translation>
    </message>
    <message>
        <source>%1 temperature</source>
        <translation>%1 温度</translation>
    </message>
</context>
<context>
    <name>ControlNames</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Hardware monitor</source>
        <translation>硬件监控</translation>
    </message>
    <message>
        <source>Hardware information</source>
        <translation>硬件信息</translation>
    </message>
    <message>
        <source>Display settings</source>
        <translation>显示屏设置</translation>
    </message>
    <message>
        <source>Look for the display again</source>
        <translation>重新查找显示屏</translation>
    </message>
    <message>
        <source>Fahrenheit</source>
        <translation>华氏度</translation>
    </message>
    <message>
        <source>Celsius</source>
        <translation>摄氏度</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>Close settings</source>
        <translation>关闭设置</translation>
    </message>
    <message>
        <source>Show CPU temperature</source>
        <translation>显示 CPU 温度</translation>
    </message>
    <message>
        <source>Show CPU clock</source>
        <translation>显示 CPU 频率</translation>
    </message>
    <message>
        <source>Show CPU fan</source>
        <translation>显示 CPU 风扇</translation>
    </message>
    <message>
        <source>Show CPU power</source>
        <translation>显示 CPU 功耗</translation>
    </message>
    <message>
        <source>Show GPU temperature</source>
        <translation>显示 GPU 温度</translation>
    </message>
    <message>
        <source>Show GPU clock</source>
        <translation>显示 GPU 频率</translation>
    </message>
    <message>
        <source>Show GPU fan</source>
        <translation>显示 GPU 风扇</translation>
    </message>
    <message>
        <source>Show GPU power</source>
        <translation>显示 GPU 功耗</translation>
    </message>
    <message>
        <source>CPU values</source>
        <translation>CPU 数值</translation>
    </message>
    <message>
        <source>GPU values</source>
        <translation>GPU 数值</translation>
    </message>
    <message>
        <source>Display on</source>
        <translation>开启显示屏</translation>
    </message>
    <message>
        <source>Speed 1</source>
        <translation>速度 1</translation>
    </message>
    <message>
        <source>Speed 2</source>
        <translation>速度 2</translation>
    </message>
    <message>
        <source>Speed 3</source>
        <translation>速度 3</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>动画</translation>
    </message>
    <message>
        <source>Turn the display</source>
        <translation>旋转显示屏</translation>
    </message>
    <message>
        <source>CPU load</source>
        <translation>CPU 使用率</translation>
    </message>
    <message>
        <source>GPU load</source>
        <translation>GPU 使用率</translation>
    </message>
    <message>
        <source>CPU clock</source>
        <translation>CPU 频率</translation>
    </message>
    <message>
        <source>GPU clock</source>
        <translation>GPU 频率</translation>
    </message>
    <message>
        <source>CPU fan</source>
        <translation>CPU 风扇</translation>
    </message>
    <message>
        <source>GPU fan</source>
        <translation>GPU 风扇</translation>
    </message>
    <message>
        <source>CPU power</source>
        <translation>CPU 功耗</translation>
    </message>
    <message>
        <source>GPU power</source>
        <translation>GPU 功耗</translation>
    </message>
</context>
<context>
    <name>InfoPage</name>
    <message>
        <source>CPU</source>
        <translation>处理器</translation>
    </message>
    <message>
        <source>Mainboard</source>
        <translation>主板</translation>
    </message>
    <message>
        <source>RAM</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>Disk Drive</source>
        <translation>硬盘</translation>
    </message>
    <message>
        <source>Graphics Card</source>
        <translation>显卡</translation>
    </message>
    <message>
        <source>Sound Card</source>
        <translation>声卡</translation>
    </message>
    <message>
        <source>Network Card</source>
        <translation>网卡</translation>
    </message>
    <message>
        <source>System Version</source>
        <translation>系统版本</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>未找到</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
</context>
<context>
    <name>MonitorPage</name>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>No sensor found</source>
        <translation>未找到传感器</translation>
    </message>
    <message>
        <source>%1, the default</source>
        <translation>%1（默认）</translation>
    </message>
</context>
<context>
    <name>SettingsNotice</name>
    <message>
        <source>Settings are kept in memory only: %1</source>
        <translation>设置仅保存在内存中：%1</translation>
    </message>
    <message>
        <source>Changes not saved to %1: %2</source>
        <translation>更改未能保存到 %1：%2</translation>
    </message>
    <message>
        <source>Settings notice</source>
        <translation>设置提示</translation>
    </message>
</context>
<context>
    <name>SettingsPopup</name>
    <message>
        <source>Version %1</source>
        <translation>版本 %1</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>display on %1</source>
        <translation>显示屏：%1</translation>
    </message>
    <message>
        <source>HID display</source>
        <translation>HID 显示屏</translation>
    </message>
    <message>
        <source>no display found</source>
        <translation>未找到显示屏</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示窗口</translation>
    </message>
    <message>
        <source>Display settings</source>
        <translation>显示屏设置</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
</context>
</TS>
