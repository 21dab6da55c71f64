{
  "enabled": true,
  "newColorStart": [186, 38, 46],
  "newColorEnd": [110, 16, 26],
  "newTextColor": [255, 232, 170],
  "newShadowOpacity": 0.6,
  "freeColorStart": [232, 170, 60],
  "freeColorEnd": [168, 100, 24],
  "freeTextColor": [255, 250, 235],
  "freeShadowOpacity": 0.5,
  "apps": [
    {"name": "Quandel", "urlScheme": "quandel", "icon": "quandel.png",
     "itunesLink": "https://store.example.com/app/quandel"},
    {"name": "Photo Booth Pro", "urlScheme": "demobooth", "icon": "booth.png",
     "itunesLink": "https://store.example.com/app/booth", "new": true},
    {"name": "Starlight", "urlScheme": "demostarlight", "icon": "starlight.png",
     "itunesLink": "https://store.example.com/app/starlight", "free": true},
    {"name": "Whiskers", "urlScheme": "demowhiskers", "icon": "whiskers.png",
     "itunesLink": "https://store.example.com/app/whiskers", "new": true, "free": true},
    {"name": "Tea Timer", "urlScheme": "demotimer", "icon": "timer.png",
     "itunesLink": "https://store.example.com/app/timer"}
  ]
}
